// Fuzz harness: the use-only list and the briefing of another user's map package,
// read from the same bytes. A use-only list allows only the first entry of each
// name; a briefing is the file's first 16383 bytes, up to a zero byte.
#include "mapmodel/fuzz/fuzzmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mapfuzz::FuzzMap& fuzz = mapfuzz::TheMap();
  MapData& map = *fuzz.map;
  static const bool listed = [&] {
    UseOnlyEntry entries[4];
    const char* names[] = {"armtank", "ARMLAB", "corak", "ArmTank"};
    for (int i = 0; i < 4; ++i) std::strcpy(entries[i].unitName, names[i]);
    map.AddUseOnlyEntries(entries);
    return true;
  }();
  (void)listed;
  static const std::string tdf = fuzz.folder + "fuzz.tdf";
  static const std::string txt = fuzz.folder + "fuzz.txt";

  map.SetUseAllUnits(false);
  writeFile(tdf, data, size);
  if (map.ReadUseOnly(tdf.c_str())) {
    check(map.UseOnly().size() == 4);
    for (const UseOnlyEntry& entry : map.UseOnly()) check(entry.allowed <= 1);
    check(map.UseOnly()[3].allowed == 0);  // the second "armtank"
  }

  writeFile(txt, data, size);
  check(map.ReadBriefing(txt.c_str()));
  const char* briefing = map.Mission().briefing;
  const size_t kept = std::min(size, MissionTexts::kBriefingSize - 1);
  const size_t length = strnlen(briefing, MissionTexts::kBriefingSize);
  check(length == strnlen(reinterpret_cast<const char*>(data), kept));
  check(std::memcmp(briefing, data, length) == 0);
  return 0;
}
