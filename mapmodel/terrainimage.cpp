/*
 * Finds and decodes terrain pictures through the game file system. LoadTerrainImage builds the
 * path from the id, loads the file, decodes it, and packs each pixel into the 16-bit terrain form.
 * ListTerrainImages turns one directory listing into the set of ids whose file names parse.
 */
#include "mapmodel/terrainimage.h"

#include "engine/jpegimage.h"
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// Eight hex digits, as "%08x" writes them; four more characters make up ".jpg".
constexpr size_t kIdDigits = 8;

struct JpegFree {
  void operator()(JpegImage* image) const { JpegImage::Free(image); }
};

}  // namespace

std::optional<TerrainImage> LoadTerrainImage(uint32_t jpegId) {
  char path[32];
  // Example: id 0x1a2b gives "terrain\00001a2b.jpg", 20 characters, well inside the 32-byte
  // buffer.
  std::snprintf(path, sizeof path, "terrain\\%08x.jpg", jpegId);
  int32_t size = 0;
  const HeapBytes file(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path, &size)));
  if (!file) return std::nullopt;
  const std::unique_ptr<JpegImage, JpegFree> decoded(
      JpegImage::Decode(file.get(), size_t(size), nullptr));
  if (!decoded) return std::nullopt;
  TerrainImage image{decoded->width, decoded->height, {}};
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  // Grey pictures have one component: the same level on all three channels.
  const int32_t step = decoded->components;
  const int32_t green = step == 3 ? 1 : 0;
  const int32_t blue = step == 3 ? 2 : 0;
  uint16_t* out = image.pixels.data();
  for (int32_t y = 0; y < image.height; ++y) {
    // Rows are found by rowBytes, not by width times step, so any padding at the end of a row is
    // skipped.
    const uint8_t* row = decoded->pixels + size_t(y) * size_t(decoded->rowBytes);
    for (int32_t x = 0; x < image.width; ++x, row += step)
      *out++ = TerrainPixel(row[0], row[green], row[blue]);
  }
  return image;
}

std::unordered_set<uint32_t> ListTerrainImages() {
  std::vector<RefString> names;
  QovaFileSystem::ListFiles("terrain\\*.jpg", names);
  std::unordered_set<uint32_t> ids;
  for (const RefString& name : names) {
    // "%08x.jpg": eight hexadecimal digits, then the extension the pattern matched.
    const std::string_view text = name.c_str();
    // Names of any other length, such as "abc.jpg", are skipped.
    if (text.size() != kIdDigits + 4) continue;
    uint32_t id = 0;
    // All eight characters must parse: any non-hex character stops from_chars early, and then the
    // name is skipped.
    const auto parsed = std::from_chars(text.data(), text.data() + kIdDigits, id, 16);
    if (parsed.ec == std::errc() && parsed.ptr == text.data() + kIdDigits) ids.insert(id);
  }
  return ids;
}
