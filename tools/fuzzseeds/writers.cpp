// Seeds made by the project's own writers: archives, plain signed files and
// metamaps signed with the committed test keys, archives of awkward names, GAF
// files of awkward entry names, map packages and their text members.
#include "tools/fuzzseeds/seeds.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gafwriter.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/textfield.h"
#include "tools/mmzfixture/metamapsigner.h"

namespace fuzzseeds {

namespace {

// Every archive is packed as of one moment, so the seeds come out the same each run.
constexpr int64_t kPackTime = 1700000000;

// Returns the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeTree(const fs::path& folder,
               const std::vector<std::pair<const char*, const char*>>& files) {
  for (const auto& [name, content] : files) {
    // Names may hold slashes, as in "maps/duel.ota", so each file's parent folders are made first.
    fs::create_directories((folder / name).parent_path());
    if (!WriteSeed(folder / name, content)) return false;
  }
  return true;
}

// Packs a folder with the archive writer and returns the archive's bytes (empty on
// failure).
std::string pack(const fs::path& folder, const fs::path& archive, int32_t packType) {
  // Set before every pack, so each archive carries the same time whatever the clock says; a Pack
  // result of 1 counts as success and any other as failure.
  QovaFileSystem::SetPackTime(kPackTime);
  if (QovaFileSystem::Pack(folder.c_str(), archive.c_str(), nullptr, packType, 0, nullptr) != 1)
    return {};
  return readFile(archive);
}

}  // namespace

bool WriteSeed(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  // Checked after close, so a failure while flushing also gives false; an existing file is
  // truncated, not appended to.
  return bool(out);
}

bool WriteSignedArchives(const fs::path& root, const fs::path& scratch, const fs::path& corpus) {
  const fs::path tree = scratch / "signedtree";
  const std::string key = (root / "gamefs/tests/data/package.key").string();
  if (!writeTree(tree, {{"readme.txt", "a package signed with the test key\n"},
                        {"maps/duel.ota", "[GlobalHeader]\r\n{\r\n\tmissionname=Duel;\r\n}\r\n"},
                        {"units/ARMTANK.FBI", "[UNITINFO]{name=Tank;}"}}))
    return false;
  // One archive for each pack type 0, 1 and 2, each packed from the same tree, signed in place and
  // copied into the corpus as signed0.qva to signed2.qva.
  for (const int32_t packType : {0, 1, 2}) {
    const fs::path archive = scratch / ("signed" + std::to_string(packType) + ".qva");
    if (pack(tree, archive, packType).empty() ||
        !QovaFileSystem::Sign(archive.c_str(), key.c_str()) ||
        !WriteSeed(corpus / archive.filename(), readFile(archive)))
      return false;
  }
  return true;
}

bool WriteSignedFiles(const fs::path& root, const fs::path& corpus) {
  const std::string key = (root / "gamefs/tests/data/package.key").string();
  std::string binary;
  // char(i * 31) keeps the low eight bits, so i = 9 gives 279, which is byte 23, and i = 256
  // repeats the first byte, 0, across the 257 bytes.
  for (int i = 0; i < 257; ++i) binary += char(i * 31);
  const std::pair<const char*, std::string> files[] = {
      {"text", "signed content\n"}, {"byte", "x"}, {"binary", binary}};
  for (const auto& [name, content] : files) {
    // The signature buffer takes the length the key calls for; a zero length counts as failure,
    // and the seed is the content with the signature appended.
    std::string signature(PackageSignature::GetLength(key.c_str()), '\0');
    if (signature.empty() ||
        !PackageSignature::Sign(content.data(), content.size(),
                                reinterpret_cast<uint8_t*>(signature.data()), signature.size(),
                                key.c_str()) ||
        !WriteSeed(corpus / name, content + signature))
      return false;
  }
  return true;
}

bool WriteSignedMetamaps(const fs::path& root, const fs::path& corpus) {
  const std::string key = (root / "update/tests/data/nyrademo.ElG.key").string();
  for (const char* name : {"demo.mmm", "locator.mmm"}) {
    // The unsigned demo.mmm and locator.mmm are read from the corpus folder itself, so they are
    // expected there before this step; each gives signed_demo.mmm or signed_locator.mmm beside it.
    const std::optional<std::string> signedText =
        mmzfixture::signMetamap(readFile(corpus / name), "nyrademo", "ElG", key.c_str());
    if (!signedText || !WriteSeed(corpus / (std::string("signed_") + name), *signedText))
      return false;
  }
  return true;
}

// A folder and a file of one name, names in several letter cases, names without a
// dot and with two; one seed per pattern.
bool WriteListingSeeds(const fs::path& scratch, const fs::path& corpus) {
  const fs::path tree = scratch / "listingtree";
  if (!writeTree(tree, {{"Units/armtank.fbi", "a"},
                        {"units2/CORAK.FBI", "b"},
                        {"zmap/duel.tnt", "c"},
                        {"Data.tdf", "d"},
                        {"readme", "e"},
                        {"README.d/notes.txt", "f"},
                        {"a.b.c", "g"}}))
    return false;
  // Pack type 0 for the listing archive; one archive serves every pattern.
  const std::string archive = pack(tree, scratch / "listing.qva", 0);
  if (archive.empty()) return false;
  const std::pair<const char*, const char*> patterns[] = {
      {"all", "*"},     {"dotted", "*.*"}, {"units", "units\\*.fbi"}, {"maps", "zmap\\*.tnt"},
      {"marks", "?E*"}, {"nodot", "*."}};
  for (const auto& [name, pattern] : patterns)
    if (!WriteSeed(corpus / name, std::string(pattern) + "\n" + archive)) return false;
  return true;
}

bool WriteTextureSeeds(const fs::path& corpus) {
  // A frame of width x height pixels, all of them the given colour; frame(2, 2, 1) holds four
  // bytes of 1.
  const auto frame = [](uint16_t width, uint16_t height, uint8_t colour) {
    GafFrameRecord record;
    record.width = width;
    record.height = height;
    record.data.assign(size_t(width) * height, colour);
    return record;
  };
  // Names that differ only in letter case, a 32-character name and an empty sequence with no
  // frames.
  std::vector<GafSequenceRecord> metals = {
      {"metal", 1, {frame(2, 2, 1), frame(2, 2, 2)}},
      {"Metal2", 0, {frame(1, 1, 3)}},
      {"METAL", 0, {frame(1, 1, 4)}},
      {std::string(32, 'w'), 0, {frame(1, 1, 5)}},
      {"", 0, {}},
  };
  // Names with brackets, an underscore and a tilde, and frames one pixel wide or one pixel high.
  std::vector<GafSequenceRecord> marks = {{"a[b]", 0, {frame(1, 1, 6)}},
                                          {"z_~", 1, {frame(1, 2, 7), frame(2, 1, 8)}}};
  const auto write = [&](const char* name, const std::vector<GafSequenceRecord>& sequences) {
    // The writer's bytes are stored as they come, so each seed is one whole GAF file.
    const std::vector<uint8_t> bytes = GafWriter::Build(sequences);
    return WriteSeed(corpus / name,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  return write("metals.gaf", metals) && write("marks.gaf", marks);
}

bool WriteMapSeeds(const fs::path& root, const fs::path& scratch, const fs::path& packages,
                   const fs::path& texts) {
  fs::current_path(scratch);
  // Value-initialised marker textures, one for each player.
  const ZephTexture markers[MapData::kPlayerCount] = {};
  MapData map(nullptr, "seed", "Greenworld", markers, nullptr);
  if (!map.New(MapData::kCellsPerUnit, MapData::kCellsPerUnit)) return false;
  CopyField(map.Mission().name, "Duel");
  CopyField(map.Mission().description, "Two players, one ridge");
  CopyField(map.Mission().briefing, "Hold the ridge.\r\nDo not lose the lab.");
  map.SetStartPosition(4, 4, 0);
  map.SetStartPosition(20, 24, 3);
  // Three use-only entries; only the second has allowed set to 0, and the others keep what
  // UseOnlyEntry starts them with.
  UseOnlyEntry entries[3];
  CopyField(entries[0].unitName, "armtank");
  CopyField(entries[1].unitName, "armlab");
  CopyField(entries[2].unitName, "corak");
  entries[1].allowed = 0;
  map.AddUseOnlyEntries(entries);

  // duel.zmp is saved with use-all off and open.zmp, at the end, with it on, so the two packages
  // differ in that setting.
  map.SetUseAllUnits(false);
  if (!map.SavePackage((scratch / "duel.zmp").c_str()) ||
      !WriteSeed(packages / "duel.zmp", readFile(scratch / "duel.zmp")))
    return false;
  // The same members packed without compression, so that changes reach their bytes;
  // the terrain is the small one the terrain reader's seeds hold, since a map's own
  // is hundreds of kilobytes unpacked.
  const fs::path stored = scratch / "stored";
  // The members go under zmap with the stem duel, one file for each extension.
  fs::create_directories(stored / "zmap");
  const std::string stem = (stored / "zmap" / "duel").string();
  // The .tdf and .txt members are written before the folder is packed and are read back afterwards
  // as the two text seeds; the chain stops at the first failure.
  if (!WriteSeed(stem + ".tnt",
                 readFile(root / "mapmodel/fuzz/corpus/tnt_parse/current_4x4.tnt")) ||
      !map.WriteOta((stem + ".ota").c_str()) || !map.WriteUseOnly((stem + ".tdf").c_str()) ||
      !map.WriteBriefing((stem + ".txt").c_str()) ||
      !ScenarioFile(&map, nullptr).Write((stem + ".lrd").c_str()) ||
      !WriteSeed(packages / "stored.zmp", pack(stored, scratch / "stored.zmp", 0)) ||
      !WriteSeed(texts / "use_only.tdf", readFile(stem + ".tdf")) ||
      !WriteSeed(texts / "briefing.txt", readFile(stem + ".txt")))
    return false;

  // The same map with use-all turned on, giving a package whose use-only setting is the other way.
  map.SetUseAllUnits(true);
  return map.SavePackage((scratch / "open.zmp").c_str()) &&
         WriteSeed(packages / "open.zmp", readFile(scratch / "open.zmp"));
}

}  // namespace fuzzseeds
