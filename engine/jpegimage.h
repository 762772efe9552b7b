#pragma once
// The thin layer between the engine and the JPEG codec: terrain tiles held in
// memory decode to RGB rows (or to indices on a caller's 256-colour palette), and
// RGB or palette pixels compress into a JPEG file. Every decoded stream is outside
// input: tiles come from map packages of other users.
#include <cstddef>
#include <cstdint>

struct jpeg_common_struct;
struct jpeg_decompress_struct;

// A decoded picture. The record and its pixels come from the runtime's general
// allocator (not the support heap) and go back only through JpegImage::Free.
struct JpegImage {
  int32_t width;
  int32_t height;
  int32_t rowBytes;    // output width x output components
  int32_t components;  // 3 for a colour picture (also when decoded to indices), 1 for grey
  uint8_t* pixels;     // height rows of rowBytes bytes, top row first

  // Decoded pixel buffers larger than this are refused before anything is
  // allocated: a tile header may declare any size.
  static constexpr uint64_t kMaxPixelBytes = uint64_t(64) << 20;

  // The picture, or null on any decoding error. With a palette (256 x red,
  // green, blue) the rows hold one index per pixel, dithered onto that palette.
  static JpegImage* Decode(const uint8_t* data, size_t size, const uint8_t* palette768);
  // Frees the pixels, then the record; null is ignored.
  static void Free(JpegImage* image);
  // Compresses RGB rows of 3 x width bytes, or width x height palette indices
  // when a palette is given, at the given quality (0..100). The file is written
  // beside the target and renamed over it: 1 when written, 0 when it cannot be
  // written, leaving any earlier file untouched.
  static int32_t WriteFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                           int32_t quality, const uint8_t* palette768);
  // The codec's error-exit hook: prints the message, then jumps back to the call
  // that started the codec. Never returns.
  [[noreturn]] static void ErrorExit(jpeg_common_struct* codec);
};

// Installs the source that feeds a decoder from a buffer in memory (kept by the
// caller while the decoder runs).
void JpegMemorySource(jpeg_decompress_struct* decoder, const uint8_t* data, size_t size);
