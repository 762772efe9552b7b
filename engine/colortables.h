#pragma once
// Lookup tables that give an 8-bit palette its arithmetic: blends of two colours,
// darker and brighter rows, grey and blue tints. Each is one heap block kept by the
// framework record while its flag bit is set.
#include <cstdint>

class GameApp;

class ColorTables {
 public:
  static constexpr uint32_t kAlphaSize = 65536;  // 256 rows of 256: [a * 256 + b]
  static constexpr uint32_t kShadeSize = 8192;   // 32 rows of 256
  static constexpr uint32_t kLightSize = 8192;   // 32 rows of 256
  static constexpr uint32_t kGraySize = 256;
  static constexpr uint32_t kBlueSize = 256;

  // 1 after allocating the table; a refused allocation clears the table's flag
  // bit and gives 0, so nothing later writes into a missing table.
  static int32_t AllocAlpha(GameApp& app);
  static int32_t AllocShade(GameApp& app);
  static int32_t AllocLight(GameApp& app);
  static int32_t AllocGray(GameApp& app);
  static int32_t AllocBlue(GameApp& app);
  static void FreeAlpha(GameApp& app);
  static void FreeShade(GameApp& app);
  static void FreeLight(GameApp& app);
  static void FreeGray(GameApp& app);
  static void FreeBlue(GameApp& app);

  // Fill the global record's table from a palette of 256 four-byte entries (red,
  // green, blue, unused); null, with nothing done, while the table's bit is clear.
  static uint8_t* BuildAlpha(const uint8_t* palette);
  static uint8_t* BuildShade(const uint8_t* palette);
  static uint8_t* BuildLight(const uint8_t* palette);
  static uint8_t* BuildGray(const uint8_t* palette);
  static uint8_t* BuildBlue(const uint8_t* palette);

  // Copy prepared bytes of the table's size while its bit is set.
  static void SetAlpha(const uint8_t* data);
  static void SetShade(const uint8_t* data);
  static void SetLight(const uint8_t* data);
  static void SetGray(const uint8_t* data);
  static void SetBlue(const uint8_t* data);

  // The entry with the smallest squared distance, the first of equals, by a full
  // search.
  static int32_t NearestColour(const uint8_t* palette, int32_t red, int32_t green, int32_t blue);

  // The framework's start and end: allocate and build every table whose flag bit
  // is set from the record's palette; free every table.
  static void AllocateRequested(GameApp& app);
  static void FreeAll(GameApp& app);
};
