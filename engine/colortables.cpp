/*
 * Allocates, fills and frees the five palette lookup tables held by GameApp. Each table is
 * described by one TableKind: its flag bit, its allocation tag, its size and a pointer to the
 * GameApp member that owns the block. That lets one allocate, release, tableOf and setTable serve
 * all five tables. The builders pick each entry through BrightnessWindow, which compares only
 * palette colours of similar brightness, while NearestColour searches the whole palette.
 * AllocateRequested reads the record's palette, so that palette must be filled before it runs.
 */
#include "engine/colortables.h"

#include "engine/gameapp.h"
#include "support/heap.h"

#include <algorithm>
#include <cstring>

namespace {

struct TableKind {
  uint32_t bit;
  const char* tag;
  uint32_t size;
  // A pointer to a member lets one routine reach whichever table field the kind names.
  uint8_t* GameApp::*member;
};

constexpr TableKind kAlpha{GameApp::kTableAlpha, "ALPHA TABLE", ColorTables::kAlphaSize,
                           &GameApp::alphaTable};
constexpr TableKind kShade{GameApp::kTableShade, "SHADE TABLE", ColorTables::kShadeSize,
                           &GameApp::shadeTable};
constexpr TableKind kLight{GameApp::kTableLight, "LIGHT TABLE", ColorTables::kLightSize,
                           &GameApp::lightTable};
constexpr TableKind kGray{GameApp::kTableGray, "GRAY TABLE", ColorTables::kGraySize,
                          &GameApp::grayTable};
constexpr TableKind kBlue{GameApp::kTableBlue, "BLUE TABLE", ColorTables::kBlueSize,
                          &GameApp::blueTable};
// This order matches kBuilders in AllocateRequested; reordering one without the other pairs a
// table with the wrong builder.
constexpr const TableKind* kAllTables[] = {&kAlpha, &kShade, &kLight, &kGray, &kBlue};

int32_t allocate(GameApp& app, const TableKind& kind) {
  // Any earlier block is freed first, so allocating again does not keep two blocks.
  Vendrak_Free(app.*kind.member);
  app.*kind.member = static_cast<uint8_t*>(Vendrak_MallocTagged(kind.tag, kind.size));
  // On failure the bit is cleared, so tableOf gives null and the Build and Set calls do nothing
  // for this table.
  if (app.*kind.member) return 1;
  app.flags &= ~kind.bit;
  return 0;
}

void release(GameApp& app, const TableKind& kind) {
  Vendrak_Free(app.*kind.member);
  app.*kind.member = nullptr;
  app.flags &= ~kind.bit;
}

// The table of the global record when its bit is set and it exists.
uint8_t* tableOf(const TableKind& kind) {
  GameApp* app = GameApp::Get();
  // Builders and setters always work on the global record from Get(), not on a record passed to
  // Alloc.
  if (!app || !(app->flags & kind.bit)) return nullptr;
  return app->*kind.member;
}

void setTable(const TableKind& kind, const uint8_t* data) {
  if (uint8_t* table = tableOf(kind); table && data) std::memcpy(table, data, kind.size);
}

// Nearest-colour lookups over the entries sorted by channel sum: only entries whose
// sum lies within 40 of the wanted colour's sum are compared.
class BrightnessWindow {
 public:
  explicit BrightnessWindow(const uint8_t* palette) : m_palette(palette) {
    for (int i = 0; i < 256; ++i) {
      // The sum of red, green and blue lies in 0..765; the fourth byte of each entry is ignored.
      m_sum[i] = palette[i * 4] + palette[i * 4 + 1] + palette[i * 4 + 2];
      m_order[i] = uint8_t(i);
    }
    // An exchange sort: every later position with a smaller sum swaps with the
    // current one, which decides the order of equal sums that stored tables
    // were built with.
    for (int p = 0; p < 256; ++p)
      for (int q = p + 1; q < 256; ++q)
        if (m_sum[q] < m_sum[p]) {
          std::swap(m_sum[p], m_sum[q]);
          std::swap(m_order[p], m_order[q]);
        }
  }

  // Gives the palette index of the closest colour among entries whose sum lies within 40 of red +
  // green + blue.
  uint8_t nearest(int32_t red, int32_t green, int32_t blue) const {
    const int32_t sum = red + green + blue;
    int32_t best = -1;
    int64_t bestDistance = 0;
    int i = 0;
    for (; i < 256; ++i) {
      // The sums are ascending, so entries below the window are skipped and the first one above it
      // ends the search.
      if (m_sum[i] < sum - 40) continue;
      if (m_sum[i] > sum + 40) break;
      const uint8_t* entry = m_palette + m_order[i] * 4;
      const int64_t dr = red - entry[0], dg = green - entry[1], db = blue - entry[2];
      const int64_t distance = dr * dr + dg * dg + db * db;
      // A strict comparison keeps the earliest sorted entry among equal distances.
      if (best < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    if (best >= 0) return m_order[best];
    // When the window is empty, the first entry brighter than the window is taken. If every entry
    // is darker, the brightest is taken: a wanted sum of 700 against sums of at most 500 gives
    // m_order[255].
    return i < 256 ? m_order[i] : m_order[255];
  }

 private:
  const uint8_t* m_palette;
  int32_t m_sum[256];
  uint8_t m_order[256];
};

int32_t scaled(int32_t channel, double factor) {
  // Truncates, then caps brightening: 200 × 1.5 gives 300, which becomes 255.
  return std::min(int32_t(channel * factor), 255);
}

// Rows of 256 colours, each scaled by the row's factor.
void buildScaledRows(uint8_t* table, const uint8_t* palette, const double* factors) {
  const BrightnessWindow window(palette);
  for (int row = 0; row < 32; ++row)
    for (int c = 0; c < 256; ++c) {
      const uint8_t* entry = palette + c * 4;
      // Row r, column c holds the palette colour nearest to colour c scaled by factors[r].
      table[row * 256 + c] =
          window.nearest(scaled(entry[0], factors[row]), scaled(entry[1], factors[row]),
                         scaled(entry[2], factors[row]));
    }
}

}  // namespace

int32_t ColorTables::AllocAlpha(GameApp& app) {
  return allocate(app, kAlpha);
}
int32_t ColorTables::AllocShade(GameApp& app) {
  return allocate(app, kShade);
}
int32_t ColorTables::AllocLight(GameApp& app) {
  return allocate(app, kLight);
}
int32_t ColorTables::AllocGray(GameApp& app) {
  return allocate(app, kGray);
}
int32_t ColorTables::AllocBlue(GameApp& app) {
  return allocate(app, kBlue);
}
void ColorTables::FreeAlpha(GameApp& app) {
  release(app, kAlpha);
}
void ColorTables::FreeShade(GameApp& app) {
  release(app, kShade);
}
void ColorTables::FreeLight(GameApp& app) {
  release(app, kLight);
}
void ColorTables::FreeGray(GameApp& app) {
  release(app, kGray);
}
void ColorTables::FreeBlue(GameApp& app) {
  release(app, kBlue);
}
void ColorTables::SetAlpha(const uint8_t* data) {
  setTable(kAlpha, data);
}
void ColorTables::SetShade(const uint8_t* data) {
  setTable(kShade, data);
}
void ColorTables::SetLight(const uint8_t* data) {
  setTable(kLight, data);
}
void ColorTables::SetGray(const uint8_t* data) {
  setTable(kGray, data);
}
void ColorTables::SetBlue(const uint8_t* data) {
  setTable(kBlue, data);
}

uint8_t* ColorTables::BuildAlpha(const uint8_t* palette) {
  uint8_t* table = tableOf(kAlpha);
  if (!table || !palette) return nullptr;
  const BrightnessWindow window(palette);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const uint8_t* pa = palette + a * 4;
      const uint8_t* pb = palette + b * 4;
      // A colour blended with itself keeps its own index. Other pairs average each channel by
      // halving the sum, so 255 and 0 give 127.
      table[a * 256 + b] =
          a == b ? uint8_t(a)
                 : window.nearest((pa[0] + pb[0]) >> 1, (pa[1] + pb[1]) >> 1, (pa[2] + pb[2]) >> 1);
    }
  return table;
}

uint8_t* ColorTables::BuildShade(const uint8_t* palette) {
  uint8_t* table = tableOf(kShade);
  if (!table || !palette) return nullptr;
  // The factor is stepped by adding, not multiplied out: the rounding of the sum
  // is part of the stored tables (row 8 of a channel of 20 gives 10, not 11).
  double factors[32];
  double factor = 0.0;
  for (double& f : factors) {
    f = factor;
    factor += 0.06875;
  }
  buildScaledRows(table, palette, factors);
  return table;
}

uint8_t* ColorTables::BuildLight(const uint8_t* palette) {
  uint8_t* table = tableOf(kLight);
  if (!table || !palette) return nullptr;
  double factors[32];
  // Row k scales by 1 + k/30: row 0 leaves colours unchanged and row 30 doubles them.
  for (int k = 0; k < 32; ++k) factors[k] = k * (1.0 / 30) + 1.0;
  buildScaledRows(table, palette, factors);
  return table;
}

uint8_t* ColorTables::BuildGray(const uint8_t* palette) {
  uint8_t* table = tableOf(kGray);
  if (!table || !palette) return nullptr;
  const BrightnessWindow window(palette);
  for (int c = 0; c < 256; ++c) {
    const uint8_t* entry = palette + c * 4;
    // Integer division truncates, so (10, 10, 11) gives grey 10.
    const int32_t grey = (entry[0] + entry[1] + entry[2]) / 3;
    table[c] = window.nearest(grey, grey, grey);
  }
  return table;
}

uint8_t* ColorTables::BuildBlue(const uint8_t* palette) {
  uint8_t* table = tableOf(kBlue);
  if (!table || !palette) return nullptr;
  const BrightnessWindow window(palette);
  for (int c = 0; c < 256; ++c) {
    const uint8_t* entry = palette + c * 4;
    // Each channel moves halfway toward (15, 47, 47): black maps to the colour nearest (7, 23,
    // 23).
    table[c] = window.nearest((entry[0] + 15) >> 1, (entry[1] + 47) >> 1, (entry[2] + 47) >> 1);
  }
  return table;
}

int32_t ColorTables::NearestColour(const uint8_t* palette, int32_t red, int32_t green,
                                   int32_t blue) {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = palette + i * 4;
    const int64_t dr = red - entry[0], dg = green - entry[1], db = blue - entry[2];
    const int64_t distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void ColorTables::AllocateRequested(GameApp& app) {
  using Build = uint8_t* (*)(const uint8_t*);
  constexpr Build kBuilders[] = {BuildAlpha, BuildShade, BuildLight, BuildGray, BuildBlue};
  for (size_t i = 0; i < std::size(kAllTables); ++i) {
    const TableKind& kind = *kAllTables[i];
    // A table whose bit is clear is left null and not built.
    if (!(app.flags & kind.bit)) {
      app.*kind.member = nullptr;
      continue;
    }
    // The builder writes through GameApp::Get(), so it fills app's table only when app is the
    // global record; a failed allocation skips the build.
    if (allocate(app, kind)) kBuilders[i](app.palette);
  }
}

void ColorTables::FreeAll(GameApp& app) {
  // Every table that exists, also one allocated while its flag bit was clear.
  for (const TableKind* kind : kAllTables) release(app, *kind);
}
