// fuzzseeds: writes the seed corpora of the fuzz harnesses whose inputs come from
// the project's own writers, signed with the committed test keys, or captured from
// the test peers on 127.0.0.1 (nginx, pyftpdlib):
//
//   fuzzseeds <repository root>
//
// Seeds of other kinds already in a corpus folder stay. Apart from the peers' own
// texts (their dates), every run writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/gameapp.h"
#include "testsupport/tempfolder.h"
#include "tools/fuzzseeds/seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzzseeds <repository root>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace fuzzseeds;
  const fs::path root = fs::absolute(argv[1]);
  const testsupport::TempFolder scratch;
  const fs::path work = scratch.folder();
  GameApp app;
  GameApp::SetDefaults(app);
  GameApp::Init(app, "fuzzseeds");

  const auto corpus = [&](const char* module, const char* harness) {
    const fs::path folder = root / module / "fuzz" / "corpus" / harness;
    fs::create_directories(folder);
    return folder;
  };
  const std::pair<const char*, std::function<bool()>> steps[] = {
      {"HTTP answers",
       [&] {
         return CaptureHttpAnswers(work, corpus("update", "http_answer")) &&
                WriteScriptedHttpAnswers(corpus("update", "http_answer"));
       }},
      {"FTP replies", [&] { return CaptureFtpReplies(work, corpus("update", "ftp_reply")); }},
      {"signed metamaps",
       [&] { return WriteSignedMetamaps(root, corpus("update", "metamap_fuzzer")); }},
      {"signed archives",
       [&] { return WriteSignedArchives(root, work, corpus("gamefs", "qova_open")); }},
      {"signed files", [&] { return WriteSignedFiles(root, corpus("gamefs", "signed_file")); }},
      {"listings", [&] { return WriteListingSeeds(work, corpus("gamefs", "find_merge")); }},
      {"texture bank", [&] { return WriteTextureSeeds(corpus("engine", "texture_bank")); }},
      {"map packages",
       [&] {
         return WriteMapSeeds(root, work, corpus("mapmodel", "map_package"),
                              corpus("mapmodel", "map_text"));
       }},
  };
  int failed = 0;
  for (const auto& [what, step] : steps) {
    const bool ok = step();
    std::printf("fuzzseeds: %s %s\n", what, ok ? "written" : "FAILED");
    failed += ok ? 0 : 1;
  }
  GameApp::Shutdown(app);
  return failed == 0 ? 0 : 1;
}
