#pragma once
// Reading and writing 8-bit PCX images (version 5, one plane, run-length rows,
// 256-colour palette at the end of the file). Every PCX file is outside input.
#include <cstddef>
#include <cstdint>

class QovaFile;
class Surface;
namespace os {
class ByteReader;
}

struct PcxImage {
  uint8_t* pixels = nullptr;   // width x height bytes, heap tag "PCX BODY"
  uint8_t* palette = nullptr;  // 256 x red, green, blue, heap tag "COLOR MAP"
  int32_t width = 0;
  int32_t height = 0;
};

class Pcx {
 public:
  static constexpr size_t kHeaderSize = 128;
  static constexpr size_t kPaletteSize = 768;

  // Reads the file from its current position (the start of the image); 1, or 0
  // with nothing allocated. The caller frees both buffers with Vendrak_Free.
  static int32_t Decode(QovaFile* file, PcxImage& image);
  // The same over a whole file's bytes in memory.
  static int32_t DecodeMemory(const uint8_t* bytes, size_t size, PcxImage& image);
  // Decodes count bytes of one run-length row; a run that reaches past the row
  // is cut there and the rest of it dropped.
  static void DecodeRow(os::ByteReader& in, uint8_t* out, int32_t count);

  // 1 when the whole file was written; rows lie width bytes apart in pixels.
  static int32_t Write(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                       const uint8_t* palette768);
  // The palette is four-byte entries, or the framework's palette when null.
  static int32_t WriteSurface(const char* path, const Surface& surface, const uint8_t* palette1024);

  // A new Surface (tagged with the path) holding the image; fills the four-byte
  // palette when asked. Null on any failure.
  static Surface* LoadSurface(const char* path, uint8_t* palette1024Out);
  // 1 with the 256 entries (red, green, blue, 0) written; 0 leaves them untouched.
  static int32_t LoadPalette(const char* path, uint8_t* palette1024Out);
};
