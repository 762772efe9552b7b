// 8-bit PCX images. Files come from game data and from map packages of other
// users, so the header is checked in 64-bit arithmetic before anything is
// allocated, and the run-length decoder is bounded by the row and by the file.
#include "engine/pcx.h"

#include "engine/gameapp.h"
#include "engine/surface.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"
#include "support/heap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kVersion = 5;
// A code byte of 192 or more starts a run whose length is its low six bits, so 0xC5 repeats the
// next byte five times; kMaxRun is both that mask and the longest run one pair can hold.
constexpr uint8_t kRunMarker = 192;
constexpr uint8_t kMaxRun = 63;
// Written just before the 768-byte palette at the end of the body; the decoder does not look for
// it and takes the file's last 768 bytes as the palette.
constexpr uint8_t kPaletteMark = 12;
// One run pair of two bytes yields at most 63 pixels: a file that claims more
// pixels than 32 per byte of row data cannot hold its image.
constexpr uint64_t kMaxPixelsPerByte = 32;

// The image size comes from the header's inclusive corner fields. bytesPerLine is the stored
// length of each row and may exceed the width by padding bytes, which decoding drops.
struct PcxHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerLine = 0;
};

// Reads every field first, then tests the length and the reader's failure flag once. It accepts
// only sizes the file can back: 100 x 50 pixels with 100 bytes per line needs 5000 <= 32 x (size -
// 128), so at least 157 bytes after the header.
bool readHeader(const uint8_t* bytes, size_t size, PcxHeader& header) {
  os::ByteReader r(bytes, size);
  const uint8_t manufacturer = r.u8();
  const uint8_t version = r.u8();
  r.skip(2);
  const uint16_t xmin = r.u16le();
  const uint16_t ymin = r.u16le();
  const uint16_t xmax = r.u16le();
  const uint16_t ymax = r.u16le();
  // Bytes per line sits at offset 66, after the 48-byte small palette and the reserved and plane
  // bytes.
  r.seek(66);
  const uint16_t bytesPerLine = r.u16le();
  // size is tested here, before the final check subtracts the header size from it.
  if (size < Pcx::kHeaderSize || r.failed() || manufacturer != kManufacturer || version != kVersion)
    return false;
  if (xmax < xmin || ymax < ymin) return false;
  // Both corners are 16-bit, so each side is 1 to 65536 and fits int32; the check above keeps the
  // subtraction from going negative.
  header.width = xmax - xmin + 1;
  header.height = ymax - ymin + 1;
  header.bytesPerLine = bytesPerLine;
  if (header.bytesPerLine < header.width) return false;
  return uint64_t(header.height) * uint64_t(header.bytesPerLine) <=
         kMaxPixelsPerByte * uint64_t(size - Pcx::kHeaderSize);
}

// Releases both buffers and resets the image, so it also works after only one allocation
// succeeded.
void freeImage(PcxImage& image) {
  Vendrak_Free(image.pixels);
  Vendrak_Free(image.palette);
  image = PcxImage{};
}

// The whole file from its current position.
bool readWholeFile(QovaFile* file, std::vector<uint8_t>& bytes) {
  const int32_t length = QovaFileSystem::GetLength(file);
  const int32_t position = QovaFileSystem::Tell(file);
  // A failed query, or a position past the end, would make the byte count negative.
  if (length < 0 || position < 0 || position > length) return false;
  bytes.resize(size_t(length - position));
  return bytes.empty() ||
         QovaFileSystem::Read(file, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

// Decodes the named file; false when it is missing or not a usable image.
bool decodePath(const char* path, PcxImage& image) {
  QovaFile* file = path ? QovaFileSystem::OpenReadPackaged(path) : nullptr;
  if (!file) return false;
  // The file is closed whether or not decoding succeeded.
  const bool decoded = Pcx::Decode(file, image) == 1;
  QovaFileSystem::Close(file);
  return decoded;
}

// Copies red, green and blue of each of the 256 entries and sets the fourth byte to 0.
void toFourBytePalette(const uint8_t* palette768, uint8_t* palette1024) {
  for (int i = 0; i < 256; ++i) {
    std::memcpy(palette1024 + i * 4, palette768 + i * 3, 3);
    palette1024[i * 4 + 3] = 0;
  }
}

// A literal goes out only for a lone value below 192, since higher bytes would read as run codes;
// a lone 200 becomes the pair 193, 200. Longer runs split into pairs of at most 63: a run of 130
// gives 255,v 255,v 196,v.
void encodeRow(os::ByteWriter& out, const uint8_t* row, int32_t width) {
  for (int32_t at = 0; at < width;) {
    const uint8_t value = row[at];
    int32_t run = 1;
    while (at + run < width && row[at + run] == value) ++run;
    at += run;
    if (run == 1 && value < kRunMarker) {
      out.u8(value);
      continue;
    }
    for (; run > 0; run -= kMaxRun) {
      out.u8(uint8_t(kRunMarker + std::min<int32_t>(run, kMaxRun)));
      out.u8(value);
    }
  }
}

// Produces 4 + 8 + 4 + 48 + 1 + 1 + 2 + 2 + 58 = 128 bytes, with bytes per line at offset 66 where
// readHeader reads it; the first 48 palette bytes fill the small palette field.
void writeHeader(os::ByteWriter& out, int32_t width, int32_t height, const uint8_t* palette768) {
  out.u8(kManufacturer);
  out.u8(kVersion);
  out.u8(1);  // run-length encoded
  out.u8(8);  // bits per pixel
  out.u16le(0);
  out.u16le(0);
  out.u16le(uint16_t(width - 1));
  out.u16le(uint16_t(height - 1));
  out.u16le(uint16_t(width));
  out.u16le(uint16_t(height));
  out.bytes(palette768, 48);
  out.u8(0);
  out.u8(1);  // planes
  out.u16le(uint16_t(width));
  out.u16le(0);
  out.zeros(58);
}

bool writeAll(QovaFile* file, const std::vector<uint8_t>& bytes) {
  return QovaFileSystem::Write(file, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

// Rows lie pitch bytes apart. Every write is checked: a full disk must not pass
// for a saved image.
int32_t writeImage(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                   size_t pitch, const uint8_t* palette768) {
  // The size fields are 16 bits wide.
  if (!pixels || !palette768 || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
    return 0;
  // The whole file is built in memory before it is opened, so an image rejected by the size test
  // creates no file.
  std::vector<uint8_t> header;
  os::ByteWriter headerOut(header);
  writeHeader(headerOut, width, height, palette768);
  std::vector<uint8_t> body;
  os::ByteWriter bodyOut(body);
  for (int32_t row = 0; row < height; ++row)
    encodeRow(bodyOut, pixels + size_t(row) * pitch, width);
  bodyOut.u8(kPaletteMark);
  bodyOut.bytes(palette768, Pcx::kPaletteSize);
  // QovaFileSystem::Write takes an int32_t length.
  if (body.size() > size_t(INT32_MAX)) return 0;

  QovaFile* file = path ? QovaFileSystem::OpenWrite(path) : nullptr;
  if (!file) return 0;
  const bool written = writeAll(file, header) && writeAll(file, body);
  // A failed close also makes the result 0.
  const bool closed = QovaFileSystem::Close(file) == 0;
  return written && closed ? 1 : 0;
}

}  // namespace

// wanted is 64-bit and may drop below zero: with 3 pixels wanted, code 0xC5 stores three copies
// and leaves wanted at -2, ending the row. Code 192 has run 0 and stores nothing.
void Pcx::DecodeRow(os::ByteReader& in, uint8_t* out, int32_t count) {
  int64_t wanted = count;
  while (wanted > 0 && in.has(1)) {
    const uint8_t code = in.u8();
    if (code < kRunMarker) {
      *out++ = code;
      --wanted;
      continue;
    }
    const int64_t run = code & kMaxRun;
    // A run code as the last byte has no value to repeat, so the row stops there.
    if (!in.has(1)) return;
    const uint8_t value = in.u8();
    const int64_t stored = std::min(run, wanted);
    std::memset(out, value, size_t(stored));
    out += stored;
    wanted -= run;
  }
}

int32_t Pcx::DecodeMemory(const uint8_t* bytes, size_t size, PcxImage& image) {
  // Reset first, so a 0 return leaves no pointers for the caller to free.
  image = PcxImage{};
  PcxHeader header;
  if (!bytes || !readHeader(bytes, size, header)) return 0;
  // At most 65536 x 65536, which fits a 64-bit size_t.
  const size_t pixelCount = size_t(header.width) * size_t(header.height);
  image.pixels = static_cast<uint8_t*>(Vendrak_MallocTagged("PCX BODY", pixelCount));
  image.palette = static_cast<uint8_t*>(Vendrak_MallocTagged("COLOR MAP", kPaletteSize));
  if (!image.pixels || !image.palette) {
    freeImage(image);
    return 0;
  }
  image.width = header.width;
  image.height = header.height;
  // A short file leaves the rest of the image and palette black.
  std::memset(image.pixels, 0, pixelCount);
  std::memset(image.palette, 0, kPaletteSize);
  // The palette is the file's last 768 bytes.
  if (size >= kPaletteSize) std::memcpy(image.palette, bytes + size - kPaletteSize, kPaletteSize);

  os::ByteReader rows(bytes + kHeaderSize, size - kHeaderSize);
  // Each row is decoded at its stored length, padding included, and only its first width bytes are
  // kept.
  std::vector<uint8_t> scratch(size_t(header.bytesPerLine));
  for (int32_t row = 0; row < header.height && rows.has(1); ++row) {
    // Cleared for each row, so a row cut short by the end of data ends in zeros rather than the
    // previous row's bytes.
    std::fill(scratch.begin(), scratch.end(), 0);
    DecodeRow(rows, scratch.data(), header.bytesPerLine);
    std::memcpy(image.pixels + size_t(row) * size_t(header.width), scratch.data(),
                size_t(header.width));
  }
  return 1;
}

int32_t Pcx::Decode(QovaFile* file, PcxImage& image) {
  image = PcxImage{};
  std::vector<uint8_t> bytes;
  if (!file || !readWholeFile(file, bytes)) return 0;
  return DecodeMemory(bytes.data(), bytes.size(), image);
}

int32_t Pcx::Write(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                   const uint8_t* palette768) {
  // The rows are packed, so the pitch equals the width.
  return writeImage(path, pixels, width, height, size_t(width), palette768);
}

int32_t Pcx::WriteSurface(const char* path, const Surface& surface, const uint8_t* palette1024) {
  if (!palette1024) {
    const GameApp* app = GameApp::Get();
    if (!app) return 0;
    palette1024 = app->palette;
  }
  uint8_t palette768[kPaletteSize];
  // Drops the fourth byte of each entry to get the 768-byte form the file stores.
  for (int i = 0; i < 256; ++i) std::memcpy(palette768 + i * 3, palette1024 + i * 4, 3);
  return writeImage(path, surface.pixels, surface.width, surface.height, surface.pitch, palette768);
}

Surface* Pcx::LoadSurface(const char* path, uint8_t* palette1024Out) {
  PcxImage image;
  if (!decodePath(path, image)) return nullptr;
  // The decode buffers are freed below whether or not the Surface was created; the pixels are
  // copied as one block of width x height bytes.
  Surface* surface = Surface::Create(path, image.width, image.height);
  if (surface) {
    std::memcpy(surface->pixels, image.pixels, size_t(image.width) * size_t(image.height));
    if (palette1024Out) toFourBytePalette(image.palette, palette1024Out);
  }
  freeImage(image);
  return surface;
}

int32_t Pcx::LoadPalette(const char* path, uint8_t* palette1024Out) {
  PcxImage image;
  if (!decodePath(path, image)) return 0;
  toFourBytePalette(image.palette, palette1024Out);
  freeImage(image);
  return 1;
}
