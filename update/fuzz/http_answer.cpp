// Answers of a hostile or broken HTTP server, read by the transfer task as the
// socket hands them over: status line, header lines, Content-Length forms and
// the body, up to an early end. Every answer is read twice, whole and in small
// pieces, and must end the same way with the same file; a fetch taken as done
// holds exactly the bytes after the header's empty line.

#include <ace/Init_ACE.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "testsupport/tempfolder.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/model/nyratarget.h"
#include "update/nyramanager.h"
#include "update/transfer/nyrahttptransfer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// One package with one resource of 100 bytes, fetched from an address that is
// never connected to: the answers come from memory.
struct Fixture {
  Fixture() {
    ACE::init();
    manager.setLocalRootPath(scratch.path().c_str());
    manager.ensureMap();
    NyraMap* map = manager.map().get();
    NyraPlatform* platform = map->addPlatform("Win32", "w");
    map->addPackage("pkg", platform, "1")->m_rootPath = map->addPath("game");
    NyraResource* entry = map->addResource("f.dat", "*", "1");
    entry->m_size = 100;
    transferFile = scratch / "fetched.dat";
    target = std::make_unique<NyraTarget>(&manager, entry);
    target->setPaths((scratch / "placed.dat").c_str(), transferFile.c_str());
    const NyraLocatorPlatform* link =
        map->linkLocatorPlatform(platform, map->addUri("http://127.0.0.1:8080/files"), "");
    task.reset(dynamic_cast<NyraHttpTransfer*>(createTransferTask(link, false, false)));
    check(task != nullptr);
  }

  std::string fileContent() const {
    std::ifstream in(transferFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testsupport::TempFolder scratch;
  NyraManager manager;
  std::string transferFile;
  std::unique_ptr<NyraTarget> target;
  std::unique_ptr<NyraHttpTransfer> task;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  const char* answer = reinterpret_cast<const char*>(data);
  const NyraFetchResult whole = fixture.task->takeAnswer(fixture.target.get(), answer, size, size);
  const std::string file = fixture.fileContent();
  check(file.size() <= size);
  if (whole == kFetchDone) {
    // The body is the answer's tail, right after an empty line.
    const std::string_view text(answer, size);
    const size_t headerEnd = size - file.size();
    check(text.substr(headerEnd) == file);
    check(headerEnd >= 2 && text.substr(headerEnd - 2, 2) == "\r\n");
    check(headerEnd == 2 || text[headerEnd - 3] == '\n');
  }
  const NyraFetchResult pieces = fixture.task->takeAnswer(fixture.target.get(), answer, size, 13);
  check(pieces == whole);
  check(fixture.fileContent() == file);
  return 0;
}
