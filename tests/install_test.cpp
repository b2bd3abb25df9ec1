// SPDX-License-Identifier: Zlib
// What `cmake --install` gives a packager: the binary, the desktop entry,
// the store metadata, the icons and the manual page in their usual places,
// each one valid, and the manual agreeing with the binary it describes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/image.h"

namespace fs = std::filesystem;

namespace {

struct Orden {
  int codigo = -1;
  std::string salida;  // stdout and stderr together
};

// Runs a shell command, its output captured.
Orden Ejecutar(const std::string& cmd) {
  Orden o;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.salida.append(buf, n);
  const int status = pclose(p);
  o.codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// A path quoted for the shell (paths here hold no quote of their own).
std::string Comillas(const fs::path& path) {
  std::string s = "'";
  s += path.string();
  s += '\'';
  return s;
}

bool Hay(const std::string& programa) { return Ejecutar("command -v " + programa).codigo == 0; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Instalacion : public ::testing::Test {
 protected:
  // One install into a fresh prefix for the whole suite.
  static void SetUpTestSuite() {
    prefijo_ = fs::path(::testing::TempDir()) / ("neonrally-install." + std::to_string(getpid()));
    fs::remove_all(prefijo_);
    instalado_ = Ejecutar("cmake --install " + Comillas(NR_BINARY_DIR) + " --prefix " + Comillas(prefijo_));
  }
  static void TearDownTestSuite() { fs::remove_all(prefijo_); }

  void SetUp() override {
    ASSERT_EQ(instalado_.codigo, 0) << instalado_.salida;
  }

  static fs::path prefijo_;
  static Orden instalado_;
};

fs::path Instalacion::prefijo_;
Orden Instalacion::instalado_;

constexpr int kTamanos[] = {16, 24, 32, 48, 64, 128, 256, 512};

std::string Icono(int n) {
  return "share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps/neonrally.png";
}

TEST_F(Instalacion, PutsTheBinaryTheEntryTheIconsAndTheManualInTheUsualPlaces) {
  std::vector<std::string> archivos = {"bin/neonrally", "share/applications/io.github.neonrally.NeonRally.desktop",
                                       "share/metainfo/io.github.neonrally.NeonRally.metainfo.xml",
                                       "share/man/man6/neonrally.6", "share/doc/neonrally/README.md"};
  for (int n : kTamanos) archivos.push_back(Icono(n));
  for (const std::string& a : archivos) {
    EXPECT_TRUE(fs::is_regular_file(prefijo_ / a)) << a << " not installed; cmake said:\n" << instalado_.salida;
    EXPECT_GT(fs::file_size(prefijo_ / a), 0u) << a;
  }
  const fs::perms p = fs::status(prefijo_ / "bin/neonrally").permissions();
  EXPECT_NE(p & fs::perms::others_exec, fs::perms::none) << "the binary is not executable by all";
  EXPECT_EQ(p & fs::perms::others_write, fs::perms::none);
  // The installed binary is the game, and it starts without a display.
  const Orden v = Ejecutar(Comillas(prefijo_ / "bin/neonrally") + " --version");
  EXPECT_EQ(v.codigo, 0) << v.salida;
  EXPECT_EQ(v.salida, "neonrally " NR_VERSION "\n");
  // Nothing else (but their folders).
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefijo_))
    if (e.is_regular_file()) {
      const std::string rel = fs::relative(e.path(), prefijo_).string();
      EXPECT_NE(std::find(archivos.begin(), archivos.end(), rel), archivos.end()) << "also installed: " << rel;
    }
}

TEST_F(Instalacion, TheDesktopEntryStartsTheGameUnderItsIconAmongArcadeGames) {
  const fs::path entrada = prefijo_ / "share/applications/io.github.neonrally.NeonRally.desktop";
  std::istringstream lineas(ReadFile(entrada));
  std::string linea, grupo;
  std::map<std::string, std::string> claves;
  std::map<std::string, std::string> acciones;  // each action's Exec
  while (std::getline(lineas, linea)) {
    if (linea.empty() || linea[0] == '#') continue;
    if (linea[0] == '[') {
      grupo = linea;
      continue;
    }
    const size_t eq = linea.find('=');
    ASSERT_NE(eq, std::string::npos) << linea;
    if (grupo == "[Desktop Entry]") claves[linea.substr(0, eq)] = linea.substr(eq + 1);
    else if (linea.substr(0, eq) == "Exec") acciones[grupo] = linea.substr(eq + 1);
  }
  // The online actions start the same binary, with their options.
  EXPECT_EQ(acciones, (std::map<std::string, std::string>{
                          {"[Desktop Action host]", (prefijo_ / "bin/neonrally").string() + " --host"},
                          {"[Desktop Action join]", (prefijo_ / "bin/neonrally").string() + " --join"}}));
  EXPECT_EQ(claves["Type"], "Application");
  EXPECT_EQ(claves["Name"], "Neon Rally");
  // The installed binary by its full path: the prefix's bin folder need not
  // be on the desktop session's PATH (~/.local/bin after `make run`).
  EXPECT_EQ(claves["Exec"], (prefijo_ / "bin/neonrally").string());
  const Orden v = Ejecutar(claves["Exec"] + " --version");
  EXPECT_EQ(v.codigo, 0) << v.salida;
  EXPECT_EQ(v.salida, "neonrally " NR_VERSION "\n");
  EXPECT_EQ(claves["Icon"], "neonrally");
  EXPECT_EQ(claves["Categories"], "Game;ArcadeGame;");
  EXPECT_EQ(claves["Terminal"], "false");
  if (!Hay("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps --test)";
  const Orden o = Ejecutar("desktop-file-validate " + Comillas(entrada));
  EXPECT_EQ(o.codigo, 0) << o.salida;
  EXPECT_EQ(o.salida, "") << "warnings or hints";
}

// The box of the pixels that `lleno` accepts, if they fill it wholly and the
// columns either side of it (in its rows) hold none that `tenido` accepts:
// a bar drawn on whole pixels, with no half-lit edge.
template <typename Lleno, typename Tenido>
std::optional<std::pair<int, int>> BarraNitida(const PixelBuffer& img, Lleno lleno, Tenido tenido) {
  int x0 = img.width, x1 = -1, y0 = img.height, y1 = -1, n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (lleno(img.at(x, y))) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ++n;
      }
  if (n == 0 || n != (x1 - x0 + 1) * (y1 - y0 + 1)) return std::nullopt;
  for (int y = y0; y <= y1; ++y)
    for (int x : {x0 - 1, x1 + 1})
      if (x >= 0 && x < img.width && tenido(img.at(x, y))) return std::nullopt;
  return std::make_pair(x1 - x0 + 1, y1 - y0 + 1);
}

// Every size is a rounded square holding the two paddles and the ball: the
// left paddle green in the left third, the right one magenta in the right
// third, a yellow ball between them, each in pixels of full colour. At 16 and
// 24 the paddles are sharp bars on whole pixels, as a picture merely reduced
// from a large one would not be.
TEST_F(Instalacion, EveryIconIsASquareWithThePaddlesAndTheBall) {
  for (int n : kTamanos) {
    SCOPED_TRACE(Icono(n));
    const std::string png = ReadFile(prefijo_ / Icono(n));
    ASSERT_FALSE(png.empty());
    const auto img = nr::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), false);
    ASSERT_TRUE(img) << "not a PNG the game can read";
    ASSERT_EQ(img->width, n);
    ASSERT_EQ(img->height, n);
    EXPECT_EQ(img->at(n / 2, n / 2)[3], 255);
    EXPECT_EQ(img->at(0, 0)[3], 0);
    EXPECT_EQ(img->at(n - 1, n - 1)[3], 0);
    int verde = 0, magenta = 0, amarillo = 0, fuera = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const uint8_t* p = img->at(x, y);
        if (p[3] < 255) continue;
        const bool g = p[1] >= 200 && p[0] <= 120 && p[2] <= 160;
        const bool m = p[0] >= 200 && p[2] >= 160 && p[1] <= 120;
        const bool a = p[0] >= 200 && p[1] >= 170 && p[2] <= 100;
        verde += g;
        magenta += m;
        amarillo += a;
        fuera += (g && 3 * x >= n) || (m && 3 * x < 2 * n) || (a && (4 * x < n || 4 * x >= 3 * n));
      }
    // A paddle is at least two pixels wide and a third of the height tall.
    EXPECT_GE(verde, 2 * n / 3) << "the left paddle";
    EXPECT_GE(magenta, 2 * n / 3) << "the right paddle";
    EXPECT_GE(amarillo, 1) << "the ball";
    EXPECT_EQ(fuera, 0) << "a paddle or the ball out of its place";
    if (n > 24) continue;
    const auto izquierda = BarraNitida(
        *img, [](const uint8_t* p) { return p[3] == 255 && p[1] >= 200 && p[1] > p[0] + 40 && p[1] > p[2] + 40; },
        [](const uint8_t* p) { return p[1] > 40 && p[1] > p[0] + 30 && p[1] > p[2] + 30; });
    const auto derecha = BarraNitida(
        *img, [](const uint8_t* p) { return p[3] == 255 && p[0] >= 200 && p[2] >= 160 && p[0] > p[1] + 40 && p[2] > p[1] + 40; },
        [](const uint8_t* p) { return p[0] > 40 && p[0] > p[1] + 30 && p[2] > p[1] + 30; });
    ASSERT_TRUE(izquierda) << "the left paddle is no sharp bar";
    ASSERT_TRUE(derecha) << "the right paddle is no sharp bar";
    EXPECT_GE(izquierda->first, 2);
    EXPECT_GE(izquierda->second, n / 3);
    EXPECT_EQ(izquierda, derecha) << "the paddles differ in size";
  }
}

// The store's description of the game is valid AppStream and names the
// desktop entry and the binary that are installed beside it.
TEST_F(Instalacion, TheMetainfoIsValidAndNamesTheEntryAndTheBinary) {
  const fs::path meta = prefijo_ / "share/metainfo/io.github.neonrally.NeonRally.metainfo.xml";
  const std::string xml = ReadFile(meta);
  for (const char* s : {"<id>io.github.neonrally.NeonRally</id>",
                        "<launchable type=\"desktop-id\">io.github.neonrally.NeonRally.desktop</launchable>",
                        "<binary>neonrally</binary>", "<release version=\"" NR_VERSION "\"",
                        "<content_rating type=\"oars-1.1\"", "docs/screenshots/match.png</image>",
                        "<project_license>Zlib</project_license>"})
    EXPECT_NE(xml.find(s), std::string::npos) << s;
  if (!Hay("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed (scripts/install-deps --test)";
  const Orden o = Ejecutar("appstreamcli validate --no-net --no-color " + Comillas(meta));
  EXPECT_EQ(o.codigo, 0) << o.salida;
  EXPECT_EQ(o.salida.find("W:"), std::string::npos) << o.salida;
  EXPECT_EQ(o.salida.find("E:"), std::string::npos) << o.salida;
}

// The manual renders without a warning and documents what the installed
// binary's --help lists.
TEST_F(Instalacion, TheManualRendersCleanlyAndDescribesTheBinary) {
  const fs::path pagina = prefijo_ / "share/man/man6/neonrally.6";
  const std::string fuente = ReadFile(pagina);
  EXPECT_NE(fuente.find(std::string(".TH NEONRALLY 6 ")), std::string::npos);
  EXPECT_NE(fuente.find("Neon Rally " NR_VERSION), std::string::npos) << "the manual's version";
  if (!Hay("groff")) GTEST_SKIP() << "groff is not installed (scripts/install-deps --test)";
  const Orden avisos = Ejecutar("groff -t -man -Tutf8 -ww -z -rLL=78n " + Comillas(pagina));
  EXPECT_EQ(avisos.codigo, 0) << avisos.salida;
  EXPECT_EQ(avisos.salida, "") << "groff warnings";
  const Orden texto = Ejecutar("groff -t -man -Tascii -P-cbou -rLL=78n " + Comillas(pagina));
  ASSERT_EQ(texto.codigo, 0) << texto.salida;
  for (const char* seccion : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONTROLS", "FILES", "EXIT STATUS",
                              "SEE ALSO"})
    EXPECT_NE(texto.salida.find(std::string("\n") + seccion + "\n"), std::string::npos) << seccion;
  if (Hay("man")) {
    const Orden man = Ejecutar("MANWIDTH=80 man --warnings -l " + Comillas(pagina) + " >/dev/null");
    EXPECT_EQ(man.salida, "") << "man warnings";
  }
  // Every option of --help is in the manual, and its exit statuses too.
  const Orden ayuda = Ejecutar(Comillas(prefijo_ / "bin/neonrally") + " --help");
  ASSERT_EQ(ayuda.codigo, 0) << ayuda.salida;
  std::istringstream lineas(ayuda.salida);
  std::string linea;
  int opciones = 0;
  while (std::getline(lineas, linea)) {
    // "  -h, --help     show ...": each spelling of an option, up to the gap.
    size_t i = linea.find_first_not_of(' ');
    if (i == std::string::npos || linea[i] != '-') continue;
    const std::string nombres = linea.substr(i, linea.find("  ", i) - i);
    std::istringstream partes(nombres);
    for (std::string opcion; std::getline(partes >> std::ws, opcion, ',');) {
      ++opciones;
      EXPECT_NE(texto.salida.find(opcion), std::string::npos) << opcion << " is not in the manual";
    }
  }
  EXPECT_GE(opciones, 6) << "--help lists no options:\n" << ayuda.salida;
  for (const char* tecla : {"SPACE", "ESC", "LEFT", "RIGHT", "UP", "DOWN", "Q up", "A down"})
    EXPECT_NE(texto.salida.find(tecla), std::string::npos) << tecla;
  // Online play: its options as --help spells them, its section and port.
  for (const char* s : {"--host [PORT]", "--join HOST[:PORT]", "--delay N", "\nONLINE PLAY\n", "7640"})
    EXPECT_NE(texto.salida.find(s), std::string::npos) << s;
  // The picture keeps its shape, and every way the program ends has its status.
  EXPECT_NE(texto.salida.find("letterboxed"), std::string::npos);
  const size_t estados = texto.salida.find("\nEXIT STATUS\n");
  ASSERT_NE(estados, std::string::npos);
  const std::string tras = texto.salida.substr(estados, texto.salida.find("\nSEE ALSO\n") - estados);
  for (const char* e : {"\n       0 ", "\n       1 ", "\n       2 ", "\n       128+n "})
    EXPECT_NE(tras.find(e), std::string::npos) << "exit status " << e;
  // And the way out that --help gives is the manual's too.
  for (const char* s : {"Back To Menu", "Exit Game", "closing the window"})
    EXPECT_NE(texto.salida.find(s), std::string::npos) << s;
}

// `make uninstall` takes away exactly what `make install` put under its
// prefix, and the folders it made, even after an install elsewhere has
// written CMake's own list of installed files anew.
TEST_F(Instalacion, UninstallRemovesWhatItsPrefixGotAndNothingElse) {
  const fs::path base = fs::path(::testing::TempDir()) / ("neonrally-uninstall." + std::to_string(getpid()));
  fs::remove_all(base);
  const fs::path mio = base / "mine", otro = base / "other";
  // A folder and a file of someone else's where the game installs too.
  fs::create_directories(mio / "share/applications");
  { std::ofstream(mio / "share/applications/other.desktop") << "[Desktop Entry]\n"; }
  const std::string script = Comillas(fs::path(NR_SOURCE_DIR) / "scripts/install-game");
  const std::string build = Comillas(NR_BINARY_DIR);
  const Orden a = Ejecutar(script + " install " + build + " " + Comillas(mio));
  ASSERT_EQ(a.codigo, 0) << a.salida;
  ASSERT_TRUE(fs::is_regular_file(mio / "bin/neonrally"));
  const Orden b = Ejecutar(script + " install " + build + " " + Comillas(otro));
  ASSERT_EQ(b.codigo, 0) << b.salida;

  const Orden u = Ejecutar(script + " uninstall " + build + " " + Comillas(mio));
  ASSERT_EQ(u.codigo, 0) << u.salida;
  std::vector<std::string> quedan;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(mio))
    quedan.push_back(fs::relative(e.path(), mio).string());
  std::sort(quedan.begin(), quedan.end());
  EXPECT_EQ(quedan, (std::vector<std::string>{"share", "share/applications", "share/applications/other.desktop"}));
  // The other prefix keeps its game.
  EXPECT_TRUE(fs::is_regular_file(otro / "bin/neonrally"));
  EXPECT_TRUE(fs::is_regular_file(otro / "share/man/man6/neonrally.6"));
  fs::remove_all(base);
}

}  // namespace
