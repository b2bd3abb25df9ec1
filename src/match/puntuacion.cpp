// SPDX-License-Identifier: Zlib
#include "match/puntuacion.h"

#include <string>

#include "match/partida.h"
#include "shell/catalogo.h"

PUNTUACION_GLOBALES(NR_DEFINE)

void IniciarPuntuacion() { PUNTUACION_GLOBALES(NR_RESET) }

namespace {

// Both rows share this baseline; only their x differs.
constexpr int kFila = 45;        // y of both rows
constexpr int kPasoDigito = 30;  // less than a digit is wide: neighbours overlap
constexpr int kTab = 32;         // player 1's shift per digit, not 30

const TImage* const kDigitos[10] = {&cero, &uno, &dos, &tres, &cuatro,
                                    &cinco, &seis, &siete, &ocho, &nueve};

// Draws the characters of Texto1 left to right, the i-th (from 1) at posicion + 30 * i, so the
// first lands 30 px right of posicion. For each one, ElegirDigito loads its picture into
// TempImage, which is drawn in LIGHTBLEND before the blend goes back to ALPHABLEND. A character
// that is not a digit selects nothing, so its slot repeats whatever TempImage already held.
void Fila(const std::string& Texto1, int posicion) {
  const int T1length = static_cast<int>(Texto1.size());
  for (int i = 1; i <= T1length; ++i) {
    ElegirDigito(std::string_view(Texto1).substr(static_cast<size_t>(i - 1), 1));
    SetBlend(LIGHTBLEND);
    DrawImage(TempImage, static_cast<float>(posicion + i * kPasoDigito), kFila, 0);
    SetBlend(ALPHABLEND);
  }
}

}  // namespace

void ElegirDigito(std::string_view Temp) {
  if (Temp.size() == 1 && Temp[0] >= '0' && Temp[0] <= '9') TempImage = *kDigitos[Temp[0] - '0'];
}

void DibujarPuntuacion() {
  Puntuacion1(ScorePlayer1, 265);
  Puntuacion2(ScorePlayer2, 310);
}

void Puntuacion1(int player1, int posicion) {
  const std::string Texto1 = std::to_string(player1);
  // Each digit shifts the start 32 px left but advances only 30, so the row ends 2 px further left
  // per digit. Example: 12 at 265 gives Tab 64 and a start of 201, so the digits land at 231 and
  // 261.
  const int Tab = static_cast<int>(Texto1.size()) * kTab;
  Fila(Texto1, posicion - Tab);
}

// Example: 12 at 310 puts its digits at 340 and 370.
void Puntuacion2(int player1, int posicion) { Fila(std::to_string(player1), posicion); }
