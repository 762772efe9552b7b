/*
 * Registers the MMX software device with the manager and gives it a 565 surface copy. The copy
 * converts the 15-bit draw buffer row by row, limited to the rows and columns that CopyRows and
 * CopyColumns return.
 */
#include "renderer/mmxdevice.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "renderer/zephmanager.h"
#include "support/performance.h"

void ZephRegisterMMX(ZephManager* manager) {
  if (!Vendrak_HasMMX()) return;
  manager->AddEntry(2, "Software MMX (Windowed)", "Software MMX Rendering in a window", 0x10001);
  manager->AddEntry(2, "Software MMX (Full-Screen)", "Software MMX Rendering", 0x10002);
}

namespace {

// Doubling the low 15 bits moves all three fields up one, and subtracting blue puts blue back in
// place: 0x7FFF gives 0xFFFE - 0x1F = 0xFFDF, with green's new low bit left clear.
uint16_t to565(uint16_t p) {
  return static_cast<uint16_t>(((p & 0x7FFF) << 1) - (p & 0x1F));
}

// Converts one row; whatever the vector steps leave is finished pixel by pixel.
void convertRow565(const uint16_t* src, uint8_t* dest, int count) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i low15 = _mm_set1_epi16(0x7FFF);
  const __m128i blue = _mm_set1_epi16(0x1F);
  // The same formula is applied eight pixels per step. x is left at the first pixel not yet
  // converted, so the plain loop below finishes the row.
  for (; x + 8 <= count; x += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i shifted = _mm_slli_epi16(_mm_and_si128(p, low15), 1);
    const __m128i q = _mm_sub_epi16(shifted, _mm_and_si128(p, blue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * x), q);
  }
#endif
  for (; x < count; ++x) {
    const uint16_t q = to565(src[x]);
    std::memcpy(dest + 2 * x, &q, 2);
  }
}

}  // namespace

int ZephMMXDevice::CopyToSurface565(const dx6::SurfaceDesc& surface) {
  const int rows = CopyRows(surface, height());
  const int columns = CopyColumns(surface, width());
  const uint16_t* buffer = drawBuffer();
  auto* dest = static_cast<uint8_t*>(surface.surface);
  for (int y = 0; y < rows; ++y)
    convertRow565(buffer + static_cast<size_t>(y) * width(),
                  dest + static_cast<size_t>(y) * surface.pitch, columns);
  return rows;
}
