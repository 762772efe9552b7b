/*
 * Checks JpegImage against external tools. cjpeg and ImageMagick's convert encode a generated 37 x
 * 23 PPM, and djpeg, run with the fast integer transform and plain upsampling, gives reference
 * pixels that Decode must match byte for byte. Further tests map a decode onto a caller's
 * 256-colour palette, compare it with djpeg's dithered mapping, feed in damaged or oversized
 * streams that must decode to null, and check WriteFile with identify, djpeg and refused sizes.
 * SetUp writes source.ppm into the output folder before each test, and every file a test makes
 * goes into that folder.
 */
#include "engine/jpegimage.h"
#include "platform/os/spawn.h"
#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// Sizes that are not multiples of the codec's 8 and 16 pixel blocks.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// pixels is row-major with channels bytes per pixel and no row padding.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};

// Decoded images must be released with JpegImage::Free.
struct ImageDeleter {
  void operator()(JpegImage* image) const { JpegImage::Free(image); }
};
using ImagePtr = std::unique_ptr<JpegImage, ImageDeleter>;

// A non-null palette asks Decode for one index byte per pixel into that 768-byte palette instead
// of colour bytes.
ImagePtr decode(const std::vector<uint8_t>& bytes, const uint8_t* palette = nullptr) {
  return ImagePtr(JpegImage::Decode(bytes.data(), bytes.size(), palette));
}

// A binary PPM or PGM with a maximum of 255, as the reference decoder writes it.
std::optional<Picture> readPnm(const fs::path& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  // The header is parsed from at most the first 64 bytes; %n records how many characters it took.
  std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  char kind = 0;
  int width = 0, height = 0, maxValue = 0, used = 0;
  // Only headers that parse all four numbers with a maximum of 255 are accepted.
  if (std::sscanf(header.c_str(), "P%c %d %d %d%n", &kind, &width, &height, &maxValue, &used) !=
          4 ||
      maxValue != 255)
    return std::nullopt;
  // P6 means three channels; any other kind is read as one grey channel.
  Picture picture{width, height, kind == '6' ? 3 : 1, {}};
  // The +1 skips the single whitespace byte that ends the header before the pixel data.
  const size_t start = size_t(used) + 1;
  const size_t count = size_t(width) * size_t(height) * size_t(picture.channels);
  // A file too short for width * height * channels bytes gives nullopt.
  if (bytes.size() < start + count) return std::nullopt;
  picture.pixels.assign(bytes.begin() + std::ptrdiff_t(start),
                        bytes.begin() + std::ptrdiff_t(start + count));
  return picture;
}

std::vector<uint8_t> ppmBytes(const Picture& picture) {
  // For the test picture this gives the header "P6\n37 23\n255\n", followed by the raw RGB bytes.
  const std::string header =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
  return bytes;
}

// Gradients with some texture and a sharp edge, like a terrain tile.
Picture testPicture(int width = kWidth, int height = kHeight) {
  Picture picture{width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &picture.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // The byte casts wrap, so the gradients cycle through 0..255 across the picture.
      p[0] = uint8_t(x * 6 + (x * y) % 13);
      p[1] = uint8_t(y * 9 + (x ^ y) % 7);
      // Blue jumps to a flat 220 from x 19 on, which puts a sharp edge mid-picture.
      p[2] = x > width / 2 ? 220 : uint8_t(30 + (x + y) * 2);
    }
  return picture;
}

// 256 distinct colours: a 6 x 7 x 6 cube, then greys.
std::vector<uint8_t> testPalette() {
  std::vector<uint8_t> palette;
  // The cube gives 6 * 7 * 6 = 252 colours. Green steps by 42 up to 252, and red and blue step by
  // 51 up to 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b)
        palette.insert(palette.end(), {uint8_t(r * 51), uint8_t(g * 42), uint8_t(b * 51)});
  // Four greys fill entries 252..255 (5, 22, 39, 56, with blue one higher), and the loop stops at
  // 768 bytes.
  for (int i = 0; palette.size() < 768; ++i)
    palette.insert(palette.end(), {uint8_t(5 + i * 17), uint8_t(5 + i * 17), uint8_t(6 + i * 17)});
  return palette;
}

bool run(const std::string& program, const std::vector<std::string>& arguments) {
  // True only when the program ran and exited with status 0; a failed start or any other status
  // gives false.
  return os::runProcess(program, arguments) == std::optional<int>(0);
}

// Offset of the first marker with this code; only used on the header part of a
// stream, where 0xFF bytes are marker starts.
size_t markerOffset(const std::vector<uint8_t>& bytes, uint8_t code) {
  // Stops at the first 0xFF followed by the code; if there is none, the test is marked failed and
  // 0 is returned.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == code) return i;
  ADD_FAILURE() << "no marker " << int(code);
  return 0;
}

class JpegImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testsupport::testOutputFolder();
    writeBytes(source(), ppmBytes(testPicture()));
  }

  fs::path file(const std::string& name) const { return m_dir / name; }
  fs::path source() const { return file("source.ppm"); }

  std::vector<uint8_t> withCjpeg(const std::vector<std::string>& switches,
                                 const std::string& name) {
    std::vector<std::string> arguments = switches;
    // cjpeg takes its switches first, then -outfile with the output path, then the input file
    // last.
    arguments.insert(arguments.end(), {"-outfile", file(name).string(), source().string()});
    EXPECT_TRUE(run("cjpeg", arguments)) << name;
    return readBytes(file(name));
  }

  // The reference decoder with our settings: fast integer transform, plain
  // upsampling.
  std::optional<Picture> withDjpeg(const fs::path& jpeg,
                                   const std::vector<std::string>& switches = {}) {
    // -pnm writes a PPM for colour or a PGM for grey, which readPnm tells apart by its P6 or P5
    // kind.
    std::vector<std::string> arguments{"-dct", "fast", "-nosmooth", "-pnm"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.insert(arguments.end(), {"-outfile", file("reference.pnm").string(), jpeg.string()});
    if (!run("djpeg", arguments)) return std::nullopt;
    return readPnm(file("reference.pnm"));
  }

  fs::path m_dir;
};

struct Producer {
  const char* name;
  const char* program;
  std::vector<std::string> switches;
};

const std::vector<Producer>& producers() {
  // The producers cover 4:2:0, 4:4:4 and 4:2:2 sampling, progressive and interlaced streams, a
  // restart marker after every block row, optimised tables at low quality, and greyscale.
  static const std::vector<Producer> table{
      {"baseline_420", "cjpeg", {"-quality", "80"}},
      {"sampled_444", "cjpeg", {"-sample", "1x1", "-quality", "95"}},
      {"progressive", "cjpeg", {"-progressive"}},
      {"restart_every_block_row", "cjpeg", {"-restart", "1"}},
      {"optimized_tables", "cjpeg", {"-optimize", "-quality", "30"}},
      {"greyscale", "cjpeg", {"-grayscale"}},
      {"magick_default", "convert", {"-quality", "85"}},
      {"magick_422_interlaced", "convert", {"-sampling-factor", "2x1", "-interlace", "JPEG"}},
  };
  return table;
}

TEST_F(JpegImageTest, DecodesLikeReferenceDecoderPixelForPixel) {
  for (const Producer& producer : producers()) {
    SCOPED_TRACE(producer.name);
    const fs::path jpeg = file(std::string(producer.name) + ".jpg");
    // cjpeg goes through withCjpeg; convert takes the input, then its switches, then the output
    // path.
    if (std::string(producer.program) == "cjpeg") {
      withCjpeg(producer.switches, jpeg.filename().string());
    } else {
      std::vector<std::string> arguments{source().string()};
      arguments.insert(arguments.end(), producer.switches.begin(), producer.switches.end());
      arguments.push_back(jpeg.string());
      ASSERT_TRUE(run(producer.program, arguments));
    }
    const std::optional<Picture> reference = withDjpeg(jpeg);
    ASSERT_TRUE(reference);
    const ImagePtr image = decode(readBytes(jpeg));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, kWidth);
    EXPECT_EQ(image->height, kHeight);
    // Components must match djpeg's channels, 3 for colour and 1 for grey, and rowBytes equal to
    // width times channels means no row padding.
    EXPECT_EQ(image->components, reference->channels);
    EXPECT_EQ(image->rowBytes, kWidth * reference->channels);
    // Every reference byte must match the decoded bytes exactly.
    EXPECT_TRUE(std::equal(reference->pixels.begin(), reference->pixels.end(), image->pixels));
  }
}

TEST_F(JpegImageTest, PaletteDecodeMapsOntoCallerPaletteLikeReferenceDecoder) {
  const std::vector<uint8_t> palette = testPalette();
  // The palette is written as a 256 x 1 PPM so that djpeg's -map can read it.
  writeBytes(file("palette.ppm"), ppmBytes(Picture{256, 1, 3, palette}));
  withCjpeg({"-quality", "90"}, "colour.jpg");
  withCjpeg({"-grayscale"}, "grey.jpg");
  for (const char* name : {"colour.jpg", "grey.jpg"}) {
    SCOPED_TRACE(name);
    // A grey picture is mapped as RGB, so its indices name the caller's colours too.
    const std::optional<Picture> reference =
        withDjpeg(file(name), {"-rgb", "-dither", "fs", "-map", file("palette.ppm").string()});
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->channels, 3);
    const ImagePtr image = decode(readBytes(file(name)), palette.data());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->components, 3);
    // A palette decode gives one index byte per pixel, so a row is kWidth bytes.
    ASSERT_EQ(image->rowBytes, kWidth);
    std::vector<uint8_t> expanded;
    // Each index is expanded to its RGB entry so the result compares directly with djpeg's mapped
    // RGB output.
    for (int i = 0; i < kWidth * kHeight; ++i)
      expanded.insert(expanded.end(), &palette[3 * image->pixels[i]],
                      &palette[3 * image->pixels[i]] + 3);
    EXPECT_EQ(expanded, reference->pixels);
  }
}

TEST_F(JpegImageTest, DamagedStreamsFailCleanly) {
  const std::vector<uint8_t> good = withCjpeg({}, "good.jpg");
  const std::vector<uint8_t> progressive = withCjpeg({"-progressive"}, "progressive.jpg");
  ASSERT_TRUE(decode(good));
  ASSERT_TRUE(decode(progressive));
  // 0xC0 is the baseline frame header and 0xDA the scan header; the cases below are cut or patched
  // at offsets from them.
  const size_t frame = markerOffset(good, 0xC0);
  const size_t scan = markerOffset(good, 0xDA);
  const auto cut = [](const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
  };
  // Copies the good stream and overwrites bytes starting at offset.
  const auto patched = [&](size_t offset, std::vector<uint8_t> values) {
    std::vector<uint8_t> bytes = good;
    std::copy(values.begin(), values.end(), bytes.begin() + std::ptrdiff_t(offset));
    return bytes;
  };
  // Found by the fuzz harness (its first byte picks the output form): table
  // lengths that read past the end and swallow the start marker on every pass.
  std::vector<uint8_t> endless =
      readBytes(fs::path(VENDRAK_SOURCE_DIR) /
                "engine/fuzz/corpus/jpeg_decode/header_swallows_start_marker.bin");
  ASSERT_FALSE(endless.empty());
  // The first byte is the harness's choice of output form, not part of the stream.
  endless.erase(endless.begin());
  std::vector<uint8_t> unknownMarker = good;
  // Inserts a marker with code 0x02 and length 4 right after the start marker.
  unknownMarker.insert(unknownMarker.begin() + 2, {0xFF, 0x02, 0x00, 0x04, 0x00, 0x00});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not a JPEG", {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3}},
      {"one byte", {0xFF}},
      {"start marker only", cut(good, 2)},
      {"cut inside a header", cut(good, frame + 6)},
      {"cut at the scan header", cut(good, scan + 4)},
      {"cut inside scan data", cut(good, scan + (good.size() - scan) / 2)},
      {"end marker missing", cut(good, good.size() - 2)},
      {"progressive cut halfway", cut(progressive, progressive.size() / 2)},
      {"unknown marker", unknownMarker},
      {"header running round the buffer", endless},
      {"lossless frame", patched(frame + 1, {0xC3})},
      {"zero width", patched(frame + 7, {0x00, 0x00})},
      {"huge declared size", patched(frame + 5, {0xFF, 0xF0, 0xFF, 0xF0})},
      {"size just past the pixel cap",
       patched(frame + 5, {0x12, 0x7A, 0x12, 0x7A})},  // 4730 x 4730 x 3
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_FALSE(decode(entry.bytes));
  }
  // Proves that the last case really exceeds the decoder's pixel cap.
  static_assert(uint64_t(4730) * 4730 * 3 > JpegImage::kMaxPixelBytes);
  const uint8_t byte = 0xFF;
  // Zero length and null data both return null.
  EXPECT_EQ(JpegImage::Decode(&byte, 0, nullptr), nullptr);
  EXPECT_EQ(JpegImage::Decode(nullptr, 10, nullptr), nullptr);
}

TEST_F(JpegImageTest, WrittenFileReadsBackInPeersAtItsQuality) {
  const Picture picture = testPicture();
  const fs::path path = file("written.jpg");
  for (int quality : {95, 20}) {
    SCOPED_TRACE(quality);
    ASSERT_EQ(JpegImage::WriteFile(path.c_str(), picture.pixels.data(), kWidth, kHeight, quality,
                                   nullptr),
              1);
    // identify must report the JPEG format, 37 x 23 and the quality asked for.
    EXPECT_EQ(testsupport::commandOutput("identify -format '%m %w %h %Q' " + path.string()),
              "JPEG 37 23 " + std::to_string(quality));

    const std::optional<Picture> reference = withDjpeg(path);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->pixels.size(), picture.pixels.size());
    const ImagePtr image = decode(readBytes(path));
    ASSERT_TRUE(image);
    // Decode must match djpeg on the files WriteFile produces as well.
    EXPECT_TRUE(std::equal(reference->pixels.begin(), reference->pixels.end(), image->pixels));
    if (quality == 95) {
      long error = 0;
      for (size_t i = 0; i < picture.pixels.size(); ++i)
        error += std::abs(int(picture.pixels[i]) - int(reference->pixels[i]));
      // At quality 95 the mean absolute error per channel byte must stay below 6.
      EXPECT_LT(double(error) / double(picture.pixels.size()), 6.0);
    }
  }
}

TEST_F(JpegImageTest, PaletteIndicesAreWrittenAsTheirColours) {
  const std::vector<uint8_t> palette = testPalette();
  // Blocks of 16 x 16 (the subsampled colour planes' block) of one index each, so
  // the colours come back nearly exact away from the block edges.
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      indices[size_t(y) * kWidth + size_t(x)] = uint8_t((x / 16) * 37 + (y / 16) * 101);
  const fs::path path = file("indexed.jpg");
  ASSERT_EQ(
      JpegImage::WriteFile(path.c_str(), indices.data(), kWidth, kHeight, 100, palette.data()), 1);
  const ImagePtr image = decode(readBytes(path));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->components, 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The 2-pixel margins of each block and the partial block at x 32..36 are skipped.
      if (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13 || x >= 32)
        continue;  // block edges take some of their neighbour's colour
      const uint8_t* expected = &palette[3 * indices[size_t(y) * kWidth + size_t(x)]];
      const uint8_t* got = &image->pixels[size_t(y) * size_t(image->rowBytes) + size_t(x) * 3];
      // Colours away from the edges must come back within 12 of the palette entry.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 12) << x << "," << y;
    }
}

TEST_F(JpegImageTest, FailedWriteReturnsZeroAndKeepsTheOldFile) {
  const Picture picture = testPicture();
  // A missing parent folder makes the write fail, and the folder is not created.
  EXPECT_EQ(JpegImage::WriteFile(file("missing/tile.jpg").c_str(), picture.pixels.data(), kWidth,
                                 kHeight, 75, nullptr),
            0);
  EXPECT_FALSE(fs::exists(file("missing")));

  // Sizes the codec refuses end in its error hook, which must not end the program.
  const fs::path path = file("kept.jpg");
  writeBytes(path, {'o', 'l', 'd'});
  // 70000 pixels is wider than the JPEG format's 65535-pixel limit on a dimension.
  const std::vector<uint8_t> wide(size_t(70000) * 3);
  EXPECT_EQ(JpegImage::WriteFile(path.c_str(), picture.pixels.data(), 0, kHeight, 75, nullptr), 0);
  EXPECT_EQ(JpegImage::WriteFile(path.c_str(), picture.pixels.data(), kWidth, -1, 75, nullptr), 0);
  EXPECT_EQ(JpegImage::WriteFile(path.c_str(), wide.data(), 70000, 1, 75, nullptr), 0);
  // After the three refused writes, the old file still holds its three bytes.
  EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));

  ASSERT_EQ(JpegImage::WriteFile(path.c_str(), picture.pixels.data(), kWidth, kHeight, 75, nullptr),
            1);
  EXPECT_TRUE(decode(readBytes(path)));
  // Only source.ppm and kept.jpg remain, so the refused writes left no other files.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()),
            2);  // source and picture only
}

}  // namespace
