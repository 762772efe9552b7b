/*
 * Tests the PCX reader and writer on run-length rows, header checks, palette loading, writing
 * runs, a Surface round trip, and files exchanged with the convert command. pcxBytes builds a file
 * in memory. Decoded decodes such bytes with Pcx::DecodeMemory and frees what was decoded.
 * toolColours turns the tool's text dump into one RGB triple per pixel, so images can be compared
 * through their palettes rather than by index.
 */
#include "engine/pcx.h"
#include "engine/surface.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"
#include "support/heap.h"
#include "testsupport/command.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ScratchApp;

namespace {

// A PCX header with the given window and bytes per line, then the rows as given.
std::vector<uint8_t> pcxBytes(uint16_t width, uint16_t height, uint16_t bytesPerLine,
                              const std::vector<uint8_t>& rows, uint8_t version = 5,
                              bool withPalette = true) {
  // Header layout: manufacturer 10, version, encoding 1, 8 bits, then xmin, ymin, xmax, ymax at
  // offsets 4 to 11; the 53 zeros reach offset 65, so planes sits at 65 and bytes per line at 66,
  // and the 60 zeros end the header at 128.
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.u8(10);
  out.u8(version);
  out.u8(1);
  out.u8(8);
  out.u16le(2);  // a window that does not start at 0
  out.u16le(3);
  // xmax is inclusive: width 3 from xmin 2 gives xmax 4.
  out.u16le(uint16_t(2 + width - 1));
  out.u16le(uint16_t(3 + height - 1));
  out.zeros(53);
  out.u8(1);  // planes
  out.u16le(bytesPerLine);
  out.zeros(60);
  out.bytes(rows.data(), rows.size());
  // Marker 12, then 256 RGB entries of (i, 255 - i, i / 2); entry 200 is (200, 55, 100).
  if (withPalette) {
    out.u8(12);
    for (int i = 0; i < 256; ++i) {
      out.u8(uint8_t(i));
      out.u8(uint8_t(255 - i));
      out.u8(uint8_t(i / 2));
    }
  }
  return bytes;
}

// Owns the decoded buffers and frees them with Vendrak_Free when the test scope ends, whether
// decoding succeeded or not.
struct Decoded {
  PcxImage image;
  int32_t result = 0;
  explicit Decoded(const std::vector<uint8_t>& bytes) {
    result = Pcx::DecodeMemory(bytes.data(), bytes.size(), image);
  }
  ~Decoded() {
    Vendrak_Free(image.pixels);
    Vendrak_Free(image.palette);
  }
  std::vector<uint8_t> pixels() const {
    return {image.pixels, image.pixels + size_t(image.width) * size_t(image.height)};
  }
};

// The colours of an image as the image tool sees them: "x,y r g b" per pixel.
std::vector<std::array<int, 3>> toolColours(const std::string& path, int width, int height) {
  // -1 marks a pixel the tool never reported, so colours[0] shows whether the tool produced an
  // image at all.
  std::vector<std::array<int, 3>> colours(size_t(width) * height, {-1, -1, -1});
  std::istringstream text(
      testsupport::commandOutput("convert '" + path + "' -depth 8 txt:- 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    int x, y, r, g, b;
    // Comment lines and lines not shaped as "x,y: (r,g,b" are skipped.
    if (line[0] == '#' || std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5)
      continue;
    if (x >= 0 && x < width && y >= 0 && y < height) colours[size_t(y) * width + x] = {r, g, b};
  }
  return colours;
}

}  // namespace

TEST(Pcx, RowDecoderCutsRunsAtTheRowEndAndTakesZeroRuns) {
  // Row 1: literal 7, a run of 0 (its value 9 consumed), a run of 5 x 4 cut to
  // 3; row 2 starts right after the run's value byte.
  const std::vector<uint8_t> data = {7, 192, 9, 197, 4, 1, 2, 3, 4};
  os::ByteReader in(data.data(), data.size());
  uint8_t row[4] = {};
  Pcx::DecodeRow(in, row, 4);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{7, 4, 4, 4}));
  Pcx::DecodeRow(in, row, 4);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(Pcx, OddWidthWithAPaddedLineDecodesWithoutDrift) {
  // Width 3, bytes per line 4 as other programs write it; the pad byte differs.
  Decoded d(pcxBytes(3, 2, 4, {1, 2, 3, 99, 194, 5, 6, 98}));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.image.width, 3);
  EXPECT_EQ(d.image.height, 2);
  EXPECT_EQ(d.pixels(), (std::vector<uint8_t>{1, 2, 3, 5, 5, 6}));
  EXPECT_EQ(d.image.palette[3 * 200], 200);
  EXPECT_EQ(d.image.palette[3 * 200 + 1], 55);
}

TEST(Pcx, ShortRowDataLeavesTheRestBlack) {
  // 196 fills row 1 with 8s, the literal 1 starts row 2, and the data ends; the remaining seven
  // pixels are expected to be 0.
  Decoded d(pcxBytes(4, 3, 4, {196, 8, 1}, 5, false));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels(), (std::vector<uint8_t>{8, 8, 8, 8, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Pcx, DamagedHeadersAreRefused) {
  std::vector<uint8_t> badManufacturer = pcxBytes(2, 2, 2, {1, 2, 3, 4});
  badManufacturer[0] = 11;
  std::vector<uint8_t> xmaxBelowXmin = pcxBytes(2, 2, 2, {1, 2, 3, 4});
  // Offset 8 is xmax's low byte; 1 puts xmax below xmin 2.
  xmaxBelowXmin[8] = 1;
  std::vector<uint8_t> hugeForItsSize = pcxBytes(2, 2, 2, {1, 2, 3, 4}, 5, false);
  // xmax and ymax become 65535 and the window's low bytes 0, so the header claims 65536 x 65536
  // with 65535 bytes per line, backed by four bytes of data.
  hugeForItsSize[8] = hugeForItsSize[9] = hugeForItsSize[10] = hugeForItsSize[11] = 0xFF;
  hugeForItsSize[4] = hugeForItsSize[6] = 0;
  hugeForItsSize[66] = hugeForItsSize[67] = 0xFF;
  // Without rows or palette this is exactly the 128-byte header, cut to 127 below.
  const std::vector<uint8_t> header = pcxBytes(2, 2, 2, {}, 5, false);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"version 3", pcxBytes(2, 2, 2, {1, 2, 3, 4}, 3)},
      {"manufacturer", badManufacturer},
      {"short header", std::vector<uint8_t>(header.begin(), header.begin() + 127)},
      {"empty", {}},
      {"xmax below xmin", xmaxBelowXmin},
      {"bytes per line below width", pcxBytes(4, 1, 3, {1, 2, 3})},
      {"65536 x 65536 in a few bytes", hugeForItsSize},
  };
  for (const auto& [name, bytes] : cases) {
    Decoded d(bytes);
    EXPECT_EQ(d.result, 0) << name;
    EXPECT_EQ(d.image.pixels, nullptr) << name;
    EXPECT_EQ(d.image.palette, nullptr) << name;
  }
}

TEST(Pcx, LoadPaletteRefusesAnOldVersionAndLeavesThePalette) {
  ScratchApp scratch;
  scratch.writeBytes("old.pcx", pcxBytes(2, 1, 2, {1, 2}, 3));
  scratch.writeBytes("new.pcx", pcxBytes(2, 1, 2, {1, 2}));
  uint8_t palette[1024];
  std::memset(palette, 0xAB, sizeof palette);
  // Both failures must leave the 0xAB fill untouched.
  EXPECT_EQ(Pcx::LoadPalette("old.pcx", palette), 0);
  EXPECT_EQ(Pcx::LoadPalette("missing.pcx", palette), 0);
  EXPECT_EQ(palette[5], 0xAB);
  EXPECT_EQ(Pcx::LoadSurface("old.pcx", nullptr), nullptr);

  ASSERT_EQ(Pcx::LoadPalette("new.pcx", palette), 1);
  // LoadPalette writes four bytes per entry, RGB then 0: entry 10 is (10, 245, 5, 0).
  EXPECT_EQ(palette[4 * 10], 10);
  EXPECT_EQ(palette[4 * 10 + 1], 245);
  EXPECT_EQ(palette[4 * 10 + 2], 5);
  EXPECT_EQ(palette[4 * 10 + 3], 0);
}

TEST(Pcx, WriterEncodesRunsAsPairsOfAtMost63) {
  ScratchApp scratch;
  // Expected encoding: 100 sevens become 255,7 (63) and 229,7 (37); 200 is at least 192, so it is
  // written as the pair 193,200; the two 1s become 194,1; then marker 12.
  std::vector<uint8_t> row(103, 7);
  row[100] = 200;  // a single high pixel needs a pair
  row[101] = 1;
  row[102] = 1;
  uint8_t palette[768] = {};
  palette[3] = 0x11;
  ASSERT_EQ(Pcx::Write("runs.pcx", row.data(), 103, 1, palette), 1);
  const std::vector<uint8_t> bytes = scratch.readBytes("runs.pcx");
  ASSERT_EQ(bytes.size(), 128u + 8 + 1 + 768);
  os::ByteReader header(bytes.data(), 128);
  EXPECT_EQ(header.u8(), 10);
  EXPECT_EQ(header.u8(), 5);
  header.seek(8);
  // xmax 102 is the inclusive end of a 103-wide row starting at 0.
  EXPECT_EQ(header.u16le(), 102);
  header.seek(16);
  // Header bytes 16 to 63 carry the first 16 palette colours; byte 3 is colour 1's red.
  EXPECT_EQ(header.take(48)[3], 0x11);  // the first 48 palette bytes
  header.seek(66);
  EXPECT_EQ(header.u16le(), 103);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 137),
            (std::vector<uint8_t>{255, 7, 229, 7, 193, 200, 194, 1, 12}));
}

TEST(Pcx, WrittenSurfaceLoadsBackWithItsPalette) {
  ScratchApp scratch;
  // Pitch 6 for width 5: the sixth byte of each row is padding and must not appear in the loaded
  // image.
  std::vector<uint8_t> bytes(6 * 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bytes[y * 6 + x] = uint8_t(y * 90 + x * 7);
  Surface surface;
  Surface::Attach(surface, 5, 3, 6, bytes.data());
  uint8_t palette[1024];
  // The fourth byte of each entry is 0, the value LoadSurface writes, so the whole 1024 bytes can
  // be compared with memcmp.
  for (int i = 0; i < 1024; ++i) palette[i] = i % 4 == 3 ? 0 : uint8_t(i * 13);
  ASSERT_EQ(Pcx::WriteSurface("surface.pcx", surface, palette), 1);

  uint8_t readPalette[1024] = {};
  Surface* loaded = Pcx::LoadSurface("surface.pcx", readPalette);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width, 5);
  EXPECT_EQ(loaded->height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded->pixels[y * 5 + x], bytes[y * 6 + x]);
  EXPECT_EQ(std::memcmp(readPalette, palette, 1024), 0);
  Surface::Free(loaded);

  // Write reports 0 when the file cannot be created.
  EXPECT_EQ(Pcx::WriteSurface("no-such-folder\\surface.pcx", surface, palette), 0);
}

TEST(Pcx, TheImageToolReadsOurFilesPixelForPixel) {
  ScratchApp scratch;
  const int width = 7, height = 4;  // odd width, runs, high values
  std::vector<uint8_t> pixels(width * height);
  // Ten 250s make a run of high values; i * 37 wraps modulo 256.
  for (int i = 0; i < width * height; ++i) pixels[i] = uint8_t(i < 10 ? 250 : i * 37);
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 7 + 3);
  ASSERT_EQ(Pcx::Write("ours.pcx", pixels.data(), width, height, palette), 1);
  const auto colours = toolColours((scratch.folder / "ours.pcx").string(), width, height);
  for (int i = 0; i < width * height; ++i) {
    // The tool reports RGB, so each pixel is compared with the palette entry its index selects.
    const uint8_t* entry = palette + 3 * pixels[i];
    EXPECT_EQ(colours[i], (std::array<int, 3>{entry[0], entry[1], entry[2]})) << "pixel " << i;
  }
}

TEST(Pcx, WeReadTheImageToolsFilesPixelForPixel) {
  ScratchApp scratch;
  const int width = 9, height = 4;
  const std::string path = (scratch.folder / "theirs.pcx").string();
  // A gradient with a lime point and a white line, reduced to a palette of at most 256 colours,
  // gives runs and odd values written by the tool's own encoder.
  testsupport::commandOutput(
      "convert -size 9x4 gradient:red-blue -fill lime -draw 'point 2,1' -fill white -draw 'line "
      "0,3 8,3' "
      "-type Palette -colors 256 '" +
      path + "' 2>/dev/null");
  const auto colours = toolColours(path, width, height);
  ASSERT_NE(colours[0][0], -1) << "the image tool made no file";

  PcxImage image;
  // Opened by bare name, as the files written with writeBytes are.
  QovaFile* file = QovaFileSystem::OpenRead("theirs.pcx");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Pcx::Decode(file, image), 1);
  QovaFileSystem::Close(file);
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* entry = image.palette + 3 * image.pixels[i];
    EXPECT_EQ(colours[i], (std::array<int, 3>{entry[0], entry[1], entry[2]})) << "pixel " << i;
  }
  // Decode allocates both buffers; freeing them here is the caller's task.
  Vendrak_Free(image.pixels);
  Vendrak_Free(image.palette);
}
