// Parsing, building and freeing generated metamaps of 10,000 and 100,000
// resources against MD5 over the same text, interleaved and by thread time, with
// freed memory kept in the process. Counters: "vs_md5" is our time over MD5's
// (goal: at most 5); "vs_10k" is the large map's time over the small one's (goal
// for ten times the text: at most 11). The parse alone, with actions that do
// nothing, tells the parser's share from the object model's.

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "update/md5context.h"
#include "update/metamap/nyrabuilder.h"
#include "update/metamap/nyrabuildertextstream.h"
#include "update/metamap/nyraparser.h"
#include "update/model/nyramap.h"
#include "update/nyramanager.h"

namespace {

// Receives every statement and keeps nothing.
class IgnoredActions : public MetamapActions {
 public:
  void setVersion(const char*, const char*) override {}
  void addMime(const char*, const char*) override {}
  void addPlatform(const char*, const char*) override {}
  void nyraSource(const char*, const char*) override {}
  void endNyra() override {}
  void startLocator(const char*) override {}
  void plainSource(const char*, const char*) override {}
  void indexedSource(const char*, const char*) override {}
  void peerSource(const char*, bool, const char*) override {}
  void romSource(const char*, const char*) override {}
  void endLocator() override {}
  void startPackage(const char*, const char*, const char*) override {}
  void packageLocator(const char*, bool) override {}
  void packageMailto(const char*, const char*) override {}
  void packageText(PackageText, const char*) override {}
  void endPackage() override {}
  void startBundle(const char*, const char*, const char*) override {}
  void bundleMime(const char*) override {}
  void bundleName(const char*) override {}
  void bundleMd5(const char*) override {}
  void bundleSize(int64_t) override {}
  void bundleNoupdate() override {}
  void bundleKind(bool, const char*, int64_t) override {}
  void endBundle() override {}
  void startResource(const char*, const char*, const char*) override {}
  void resourceSize(int64_t) override {}
  void resourceMd5(const char*) override {}
  void resourceBundle(const char*) override {}
  void resourceNoupdate() override {}
  void resourceReadonly(bool) override {}
  void resourceProcbin() override {}
  void endResource() override {}
  void startServers() override {}
  void serverEntry(const char*, const char*) override {}
  void endServers() override {}
  void signature(const char*, const char*, const char*, size_t) override {}
  void report(const char*, int, int, size_t) override {}
};

const std::string& metamap(int64_t resources) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[resources];
  if (text.empty()) {
    text =
        "<?nyra version=\"1.0\"?>\n"
        "mime zip = \"application/zip\";\n"
        "platform win = \"Win32\";\n"
        "nyra { win source \"http://updates.example.com/bench/bench.mmz\" }\n"
        "locator main { source \"http://updates.example.com/bench/\", "
        "indexed \"http://mirror[1-4].example.com/bench/\" }\n"
        "win package bench[1.0] { locator main, product \"Bench\" }\n";
    char line[160];
    for (int64_t i = 0; i < resources; ++i) {
      std::snprintf(line, sizeof line,
                    "resource data\\set%03lld\\file%06lld.dat[1.0] { size %lld, md5 "
                    "%032llx }\n",
                    static_cast<long long>(i % 1000), static_cast<long long>(i),
                    static_cast<long long>(1000 + i), static_cast<long long>(i * 2654435761u));
      text += line;
    }
  }
  return text;
}

double md5Of(const std::string& text) {
  Md5Context md5;
  md5.update(text.data(), text.size());
  benchmark::DoNotOptimize(md5.final());
  return 0;
}

// Parses and builds the map of the text, then frees it.
void parseAndBuild(benchmark::State& state, const std::string& text) {
  NyraManager manager;
  manager.setPackageName("bench");
  NyraTextStream stream(text);
  NyraMapBuilder builder(&manager, &stream);
  // Unsigned: everything is parsed and built, then the signature check refuses
  // the text at once.
  builder.parse();
  if (builder.hasError()) state.SkipWithError(builder.errorMessage().c_str());
  std::unique_ptr<NyraMap> built = builder.takeMap();
  benchmark::DoNotOptimize(built.get());
}

// Parse only, with actions that do nothing, against MD5: the parser's share.
void BM_ParseVsMd5(benchmark::State& state) {
  const std::string& text = metamap(state.range(0));
  IgnoredActions actions;
  bench::compareInterleaved(
      state, "vs_md5",
      [&] {
        if (!parseMetamap(actions, text.c_str())) state.SkipWithError("does not parse");
      },
      [&] { md5Of(text); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseAndBuildVsMd5(benchmark::State& state) {
  const std::string& text = metamap(state.range(0));
  bench::compareInterleaved(
      state, "vs_md5", [&] { parseAndBuild(state, text); }, [&] { md5Of(text); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// 100,000 resources against 10,000, interleaved: the growth for ten times the text.
void BM_ParseAndBuildGrowth(benchmark::State& state) {
  const std::string& large = metamap(100000);
  const std::string& small = metamap(10000);
  bench::compareInterleaved(
      state, "vs_10k", [&] { parseAndBuild(state, large); }, [&] { parseAndBuild(state, small); });
}

BENCHMARK(BM_ParseVsMd5)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);
BENCHMARK(BM_ParseAndBuildVsMd5)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);
BENCHMARK(BM_ParseAndBuildGrowth)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

int main(int argc, char** argv) {
  return bench::runKeepingFreedMemory(argc, argv);
}
