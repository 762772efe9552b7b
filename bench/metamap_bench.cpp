// Parsing and building generated metamaps of 10,000 and 100,000 resources,
// against MD5 over the same text. Counters: "vs_md5" is our time over MD5's
// (goal: at most 5); "vs_10k" on the large run is its time over the small
// run's (goal for ten times the text: at most 11). The parse alone, with
// actions that do nothing, tells the parser's share from the object model's.

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "update/md5context.h"
#include "update/nyrabuilder.h"
#include "update/nyrabuildertextstream.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyraparser.h"

namespace {

using bench::seconds;

std::map<int64_t, double> g_md5Seconds;
std::map<int64_t, std::map<std::string, double>> g_seconds;  // by size, then by benchmark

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

void BM_Md5OfText(benchmark::State& state) {
  const std::string& text = metamap(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Md5Context md5;
    md5.update(text.data(), text.size());
    benchmark::DoNotOptimize(md5.final());
    total += seconds(start);
  }
  g_md5Seconds[state.range(0)] = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The ratio counters of a timed run: against MD5 and against the small run.
void setRatios(benchmark::State& state, const std::string& name, double mean) {
  g_seconds[state.range(0)][name] = mean;
  if (g_md5Seconds.count(state.range(0)))
    state.counters["vs_md5"] = mean / g_md5Seconds[state.range(0)];
  if (state.range(0) == 100000 && g_seconds[10000].count(name))
    state.counters["vs_10k"] = mean / g_seconds[10000][name];
}

void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = metamap(state.range(0));
  IgnoredActions actions;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!parseMetamap(actions, text.c_str())) {
      state.SkipWithError("the generated metamap does not parse");
      break;
    }
    total += seconds(start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  setRatios(state, "parse", total / double(state.iterations()));
}

void BM_ParseAndBuild(benchmark::State& state) {
  const std::string& text = metamap(state.range(0));
  NyraManager manager;
  manager.setPackageName("bench");
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    NyraTextStream stream(text);
    NyraMapBuilder builder(&manager, &stream);
    // Unsigned: everything is parsed and built, then the signature check
    // refuses the text at once.
    builder.parse();
    if (builder.hasError()) {
      state.SkipWithError(builder.errorMessage().c_str());
      break;
    }
    std::unique_ptr<NyraMap> built = builder.takeMap();
    total += seconds(start);
    // Tearing the map down is not part of loading it.
    state.PauseTiming();
    built.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  setRatios(state, "build", total / double(state.iterations()));
}

BENCHMARK(BM_Md5OfText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
