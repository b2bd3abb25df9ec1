// SPDX-License-Identifier: Zlib
// Online play on a real display: two game processes on one private X
// server, side by side, one hosting and one joining over loopback. The
// host's menu keys start a two-player match on both; each player's paddle
// keys, sent to that player's own window, move the paddle on both screens;
// the two screens agree on a score other than the start's; the joiner's
// SIGTERM reaches the host as a goodbye and the host plays on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_fixture.h"

namespace {

const std::string kJuego = NR_BINARY_DIR "/neonrally";
constexpr int kAncho = 640, kAlto = 480;  // each window, one screen pixel per game pixel
constexpr int kXJugador2 = 650;           // where the joiner's window goes

void Esperar(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `hecho` until it holds or `ms` have gone by.
bool Dentro(int ms, const std::function<bool()>& hecho) {
  const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    if (hecho()) return true;
    if (std::chrono::steady_clock::now() >= hasta) return false;
    Esperar(100);
  }
}

// A UDP port nobody holds right now; the host retries should another
// process take it first.
uint16_t PuertoLibre() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t n = sizeof a;
  uint16_t puerto = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    puerto = ntohs(a.sin_port);
  close(s);
  return puerto;
}

struct Rect {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1), game pixels
};

// One window's picture, cut out of a capture of the whole screen.
struct Ventana {
  const xvfb::Screen* s;
  int ox, oy;
  const uint8_t* at(int x, int y) const { return s->at(ox + x, oy + y); }
};

template <class F>
int Contar(const Ventana& v, const Rect& r, F es) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += es(v.at(x, y)) ? 1 : 0;
  return n;
}

bool Amarillo(const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] < 120; }
bool Brillante(const uint8_t* p) { return p[0] + p[1] + p[2] > 300; }
// The score's digits are cyan; the stars drifting behind them are white.
bool Cian(const uint8_t* p) { return p[2] > 180 && p[1] > 150 && p[0] < 170; }

// Both rows of the score (one digit each, to 7 points) and the centre line
// between them.
const Rect kMarcador{225, 45, 400, 92};
// The paddles' columns: where they start, and where UP and DOWN take them.
const Rect kIzquierdaCentro{12, 236, 56, 308};
const Rect kIzquierdaAbajo{12, 370, 56, 440};
const Rect kDerechaCentro{584, 236, 628, 308};
const Rect kDerechaArriba{584, 38, 628, 108};

// Where the score's cyan is: the digits, whatever frame the stars are at.
std::vector<bool> Digitos(const Ventana& v) {
  std::vector<bool> m;
  for (int y = kMarcador.y0; y < kMarcador.y1; ++y)
    for (int x = kMarcador.x0; x < kMarcador.x1; ++x) m.push_back(Cian(v.at(x, y)));
  return m;
}
int Distintos(const std::vector<bool>& a, const std::vector<bool>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}
int DistintosPixeles(const Ventana& a, const Ventana& b, const Rect& r) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] ? 1 : 0;
    }
  return n;
}

class OnlineOnXvfb : public xvfb::DisplayTest {
 protected:
  void SetUp() override {
    need({"xdotool", "xwd"});
    if (IsSkipped()) return;
    startServer(kXJugador2 + kAncho + 10, kAlto + 20);
  }
  // Nothing outlives the test, whatever failed in it.
  void TearDown() override {
    for (xvfb::Child* c : {&anfitrion_, &invitado_}) {
      if (c->pid > 0) {
        kill(c->pid, SIGKILL);
        xvfb::Wait(*c, 10000);
      }
      if (!c->outPath.empty()) unlink(c->outPath.c_str());
      if (!c->errPath.empty()) unlink(c->errPath.c_str());
    }
    xvfb::DisplayTest::TearDown();
  }

  xvfb::Child juego(const std::vector<std::string>& opciones) {
    std::vector<std::string> argv = {kJuego, "--windowed"};
    argv.insert(argv.end(), opciones.begin(), opciones.end());
    return xvfb::Spawn(argv, gameEnv());
  }
  // True once the child has ended (its status then in `status`); never
  // waits, never kills.
  static bool Termino(xvfb::Child& c, int& status) {
    if (c.pid <= 0) return true;
    if (waitpid(c.pid, &status, WNOHANG) != c.pid) return false;
    c.pid = -1;
    return true;
  }
  static std::string Errores(const xvfb::Child& c) { return xvfb::ReadFile(c.errPath); }
  static bool Dice(const xvfb::Child& c, const std::string& linea) {
    return Errores(c).find(linea) != std::string::npos;
  }

  // A key event sent to one window: each player types into their own.
  void tecla(const std::string& ventana, const std::string& accion, const std::string& nombre) {
    xdotoolChecked({accion, "--window", ventana, nombre});
  }
  void mantener(const std::string& ventana, const std::string& nombre, int ms) {
    tecla(ventana, "keydown", nombre);
    Esperar(ms);
    tecla(ventana, "keyup", nombre);
  }
  std::string ventanaDe(pid_t pid) {
    std::string id;
    Dentro(20000, [&] {
      const xvfb::Run r = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
      std::istringstream in(r.out);
      return static_cast<bool>(std::getline(in, id)) && !id.empty();
    });
    return id;
  }
  std::map<std::string, std::string> geometria(const std::string& ventana) {
    std::map<std::string, std::string> g;
    std::istringstream in(xdotool({"getwindowgeometry", "--shell", ventana}).out);
    for (std::string l; std::getline(in, l);)
      if (const size_t eq = l.find('='); eq != std::string::npos) g[l.substr(0, eq)] = l.substr(eq + 1);
    return g;
  }
  void colocar(const std::string& ventana, int x) {
    const std::string sx = std::to_string(x);
    const std::string w = std::to_string(kAncho), h = std::to_string(kAlto);
    std::map<std::string, std::string> g;
    const bool puesta = Dentro(10000, [&] {
      xdotool({"windowmove", ventana, sx, "0"});
      g = geometria(ventana);
      return g["X"] == sx && g["Y"] == "0" && g["WIDTH"] == w && g["HEIGHT"] == h;
    });
    ASSERT_TRUE(puesta) << "window " << ventana << " at " << g["X"] << "," << g["Y"] << " size " << g["WIDTH"]
                        << "x" << g["HEIGHT"];
  }
  // Both windows in one capture, so both at the same instant.
  bool capturar(xvfb::Screen& s) {
    std::string error;
    return server_->capture(s, error) && s.width >= kXJugador2 + kAncho && s.height >= kAlto;
  }

  // Starts the host on a port that was free a moment ago (trying another
  // should a process take it first) and waits until it listens.
  void hospedar(const std::vector<std::string>& opciones, uint16_t& puerto) {
    for (int intento = 0; intento < 5 && anfitrion_.pid <= 0; ++intento) {
      puerto = PuertoLibre();
      ASSERT_NE(puerto, 0);
      std::vector<std::string> argv = {"--host", std::to_string(puerto)};
      argv.insert(argv.end(), opciones.begin(), opciones.end());
      anfitrion_ = juego(argv);
      ASSERT_GT(anfitrion_.pid, 0);
      int status = 0;
      bool termino = false;
      ASSERT_TRUE(Dentro(20000, [&] {
        termino = Termino(anfitrion_, status);
        return termino || Dice(anfitrion_, "waiting for player 2 on UDP port " + std::to_string(puerto));
      })) << "the host never said it was waiting: "
          << Errores(anfitrion_);
      if (termino) {
        ASSERT_NE(Errores(anfitrion_).find("cannot listen"), std::string::npos) << Errores(anfitrion_);
        unlink(anfitrion_.outPath.c_str());
        unlink(anfitrion_.errPath.c_str());
      }
    }
    ASSERT_GT(anfitrion_.pid, 0) << "no free port in five tries";
  }

  // Until both say the session began (each after its own intro, on the title).
  void esperarSesion() {
    ASSERT_TRUE(Dentro(30000, [&] {
      return Dice(anfitrion_, "online match with player 2 from frame") &&
             Dice(invitado_, "online match with player 1 from frame");
    })) << "host:\n"
        << Errores(anfitrion_) << "joiner:\n"
        << Errores(invitado_);
  }

  xvfb::Child anfitrion_, invitado_;
};

TEST_F(OnlineOnXvfb, TwoWindowsPlayOneMatchAndAgreeOnTheScore) {
  // The host first, on a port that was free a moment ago.
  uint16_t puerto = 0;
  ASSERT_NO_FATAL_FAILURE(hospedar({}, puerto));
  invitado_ = juego({"--join", "127.0.0.1:" + std::to_string(puerto)});
  ASSERT_GT(invitado_.pid, 0);

  const std::string w1 = ventanaDe(anfitrion_.pid), w2 = ventanaDe(invitado_.pid);
  ASSERT_FALSE(w1.empty()) << "no window of the host";
  ASSERT_FALSE(w2.empty()) << "no window of the joiner";
  ASSERT_NE(w1, w2);
  ASSERT_NO_FATAL_FAILURE(colocar(w1, 0));
  ASSERT_NO_FATAL_FAILURE(colocar(w2, kXJugador2));

  // Each sits through its own intro; the session begins on the title.
  ASSERT_NO_FATAL_FAILURE(esperarSesion());

  // The host's menu keys: 2 Players (the one match a session offers, already
  // highlighted), then 7 points. Quick taps, so that a slow xdotool cannot
  // turn one into a held, repeating key.
  Esperar(1200);
  ASSERT_NO_FATAL_FAILURE(tecla(w1, "key", "space"));
  Esperar(900);
  ASSERT_NO_FATAL_FAILURE(tecla(w1, "key", "space"));

  // The match on both screens: the score, and both paddles at their start.
  xvfb::Screen s;
  const Ventana v1{&s, 0, 0}, v2{&s, kXJugador2, 0};
  auto enPartida = [&](const Ventana& v) {
    return Contar(v, kMarcador, Cian) > 300 && Contar(v, kIzquierdaCentro, Amarillo) > 150 &&
           Contar(v, kDerechaCentro, Amarillo) > 150;
  };
  ASSERT_TRUE(Dentro(10000, [&] { return capturar(s) && enPartida(v1) && enPartida(v2); }))
      << "no match on both screens";
  // Taken before the first point can be scored: 0 to 0.
  const std::vector<bool> inicio = Digitos(v1);

  // Player 2 up in the joiner's window, player 1 down in the host's: each
  // paddle must move on both screens, so each player's keys went across.
  ASSERT_NO_FATAL_FAILURE(mantener(w2, "Up", 700));
  ASSERT_NO_FATAL_FAILURE(mantener(w1, "Down", 700));
  auto movidas = [&](const Ventana& v) {
    return Contar(v, kDerechaArriba, Amarillo) > 150 && Contar(v, kDerechaCentro, Amarillo) < 30 &&
           Contar(v, kIzquierdaAbajo, Amarillo) > 150 && Contar(v, kIzquierdaCentro, Amarillo) < 30;
  };
  ASSERT_TRUE(Dentro(5000, [&] { return capturar(s) && movidas(v1) && movidas(v2); }))
      << "host sees right paddle up " << Contar(v1, kDerechaArriba, Amarillo) << ", left paddle down "
      << Contar(v1, kIzquierdaAbajo, Amarillo) << "; joiner sees right paddle up "
      << Contar(v2, kDerechaArriba, Amarillo) << ", left paddle down " << Contar(v2, kIzquierdaAbajo, Amarillo);

  // The same score on both screens, and not the start's. The stars behind
  // the digits drift every frame and the two processes draw the same frame
  // only now and then (seldom on a loaded machine), so one capture must find
  // the score areas identical pixel for pixel, or their digits alike but for
  // the few pixels a star brightens as it crosses one (a digit of another
  // value, or one moved by a pixel, differs in hundreds).
  constexpr int kMotasDeEstrella = 30, kOtroDigito = 150;
  int capturas = 0, menorDiferencia = -1, cambio = 0;
  const bool deAcuerdo = Dentro(25000, [&] {
    if (!capturar(s)) return false;
    ++capturas;
    const std::vector<bool> digitos = Digitos(v1);
    cambio = Distintos(digitos, inicio);
    if (cambio <= kOtroDigito) return false;
    const int d = DistintosPixeles(v1, v2, kMarcador) == 0 ? 0 : Distintos(digitos, Digitos(v2));
    if (menorDiferencia < 0 || d < menorDiferencia) menorDiferencia = d;
    return d <= kMotasDeEstrella;
  });
  EXPECT_TRUE(deAcuerdo) << "fewest differing digit pixels " << menorDiferencia << "; digits changed by " << cambio
                         << " pixels from the start's";
  if (deAcuerdo)
    std::printf("[ online ] the score agreed at capture %d, %d digit pixels apart\n", capturas, menorDiferencia);
  // Not a blank or half-drawn picture that happens to agree.
  EXPECT_GT(Contar(v1, Rect{0, 0, kAncho, kAlto}, Brillante), 3000);
  EXPECT_GT(Contar(v2, Rect{0, 0, kAncho, kAlto}, Brillante), 3000);
  EXPECT_GT(Contar(v1, kMarcador, Cian), 300);

  // The joiner leaves: the host hears the goodbye and goes on running.
  ASSERT_EQ(kill(invitado_.pid, SIGTERM), 0);
  const std::optional<int> fin2 = xvfb::Wait(invitado_, 10000);
  ASSERT_TRUE(fin2.has_value()) << "the joiner did not end on SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*fin2) && WTERMSIG(*fin2) == SIGTERM) << "status " << *fin2;
  EXPECT_TRUE(Dentro(5000, [&] { return Dice(anfitrion_, "neonrally: Player 2 left"); })) << Errores(anfitrion_);
  Esperar(500);
  int status = 0;
  EXPECT_FALSE(Termino(anfitrion_, status)) << "the host ended with status " << status << ": "
                                            << Errores(anfitrion_);
  // Not hung either: its picture still changes.
  xvfb::Screen antes;
  ASSERT_TRUE(capturar(antes));
  Esperar(500);
  ASSERT_TRUE(capturar(s));
  EXPECT_GT(DistintosPixeles(Ventana{&antes, 0, 0}, v1, Rect{0, 0, kAncho, kAlto}), 0) << "the host's picture froze";
  for (const xvfb::Child* c : {&anfitrion_, &invitado_}) EXPECT_FALSE(Dice(*c, "out of sync")) << Errores(*c);

  if (anfitrion_.pid > 0) {
    ASSERT_EQ(kill(anfitrion_.pid, SIGTERM), 0);
    const std::optional<int> fin1 = xvfb::Wait(anfitrion_, 10000);
    ASSERT_TRUE(fin1.has_value()) << "the host did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*fin1) && WTERMSIG(*fin1) == SIGTERM) << "status " << *fin1;
  }
}

}  // namespace

namespace {

// A host ended by SIGTERM while its peer cannot answer (the joiner stopped
// dead mid-session): its goodbye must not outlast the time the signal's
// watchdog allows, so it shuts down in order and prints its figures.
TEST_F(OnlineOnXvfb, ATermWhileThePeerIsUnreachableStillShutsDownInOrder) {
  uint16_t puerto = 0;
  ASSERT_NO_FATAL_FAILURE(hospedar({"--stats"}, puerto));
  invitado_ = juego({"--join", "127.0.0.1:" + std::to_string(puerto)});
  ASSERT_GT(invitado_.pid, 0);
  ASSERT_NO_FATAL_FAILURE(esperarSesion());
  ASSERT_EQ(kill(invitado_.pid, SIGSTOP), 0);
  Esperar(300);
  ASSERT_EQ(kill(anfitrion_.pid, SIGTERM), 0);
  const std::optional<int> fin = xvfb::Wait(anfitrion_, 10000);
  ASSERT_TRUE(fin.has_value()) << "the host did not end on SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*fin) && WTERMSIG(*fin) == SIGTERM) << "status " << *fin;
  EXPECT_NE(Errores(anfitrion_).find(" frames, "), std::string::npos)
      << "no figures: the shutdown was cut short\n" << Errores(anfitrion_);
  // --stats online: the network's figures as well.
  EXPECT_NE(Errores(anfitrion_).find("neonrally: network: round trip p50 "), std::string::npos)
      << Errores(anfitrion_);
  kill(invitado_.pid, SIGCONT);
}

}  // namespace
