// Fuzz harness: the texture bank over GAF files from game data or a map package,
// whose entry names are outside input. The file is loaded through the folder listing
// beside a second file of the same names in other letter case; afterwards every
// indexed entry is found by its name as stored and in capitals, the cursors animate,
// and a name longer than any entry's is not found.
#include "engine/gaffile.h"
#include "engine/gafwriter.h"
#include "engine/gameapp.h"
#include "engine/texturebank.h"
#include "platform/os/text.h"
#include "support/heap.h"
#include "testsupport/tempfolder.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Framework {
  Framework() {
    std::filesystem::create_directories(scratch / "textures");
    // The bank lists its folder relative to the current one, as the editor does.
    check(::chdir(scratch.path().c_str()) == 0);
    GameApp::SetDefaults(app);
    GameApp::Init(app, "fuzz");
  }
  ~Framework() { GameApp::Shutdown(app); }
  testsupport::TempFolder scratch;
  GameApp app;
};

void writeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

// The names of the input's entries in other letter case, one frame each, written
// as the game data's writer writes a GAF file.
std::vector<uint8_t> caseVariants(const GafFile& file) {
  std::vector<GafSequenceRecord> sequences;
  for (int32_t e = 0; e < file.entryCount && e < 64; ++e) {
    GafSequenceRecord& sequence = sequences.emplace_back();
    sequence.name = os::toLowerAscii(file.entries[e].name);
    GafFrameRecord& frame = sequence.frames.emplace_back();
    frame.width = frame.height = 1;
    frame.data = {7};
  }
  return GafWriter::Build(sequences);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Framework framework;
  GafFile* parsed = GafFile::LoadFromMemory(data, size);
  if (!parsed) return 0;
  const std::vector<uint8_t> variants = caseVariants(*parsed);
  writeFile(framework.scratch / "textures/a.gaf", data, size);
  writeFile(framework.scratch / "textures/b.gaf", variants.data(), variants.size());

  GafFile* variantFile = GafFile::LoadFromMemory(variants.data(), variants.size());
  const int32_t files = variantFile ? 2 : 1;
  Vendrak_Free(variantFile);

  TextureBank::LoadFolder("textures\\");
  check(TextureBank::GetFileCount() == files);
  int32_t indexed = 0;
  for (int32_t f = 0; f < files; ++f) {
    const TextureBankRecord* record = TextureBank::GetFile(f);
    check(record && record->entryCount == record->file->entryCount);
    check(TextureBank::FindFile(record->baseName) == record);
    for (int32_t e = 0; e < record->entryCount; ++e, ++indexed) {
      if (indexed >= TextureBank::kMaxIndexEntries) continue;
      const char* name = record->names[e];
      // Names repeat across the files: any entry of the name will do.
      const GafFrame* frame = TextureBank::FindFrame(name);
      const GafCursor* cursor = TextureBank::FindCursor(name);
      check(cursor != nullptr && os::equalNoCase(cursor->entry->name, name));
      check(frame == nullptr || cursor->entry->frameCount > 0);
      check(TextureBank::FindCursor(os::toUpperAscii(name).c_str()) != nullptr);
    }
  }
  TextureBank::Animate(3);
  TextureBank::Animate(1000);
  // Entry names have at most 32 characters, so a longer name sorts among them and
  // is found nowhere.
  const std::string longer(GafEntry::kNameSize + 1, 'm');
  check(TextureBank::FindFrame(longer.c_str()) == nullptr);
  TextureBank::FreeAll();
  Vendrak_Free(parsed);
  return 0;
}
