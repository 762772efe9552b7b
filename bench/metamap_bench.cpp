// Parsing and building generated metamaps of 10,000 and 100,000 resources,
// against MD5 over the same text. Counters: "vs_md5" is our time over MD5's
// (goal: at most 5); "vs_10k" on the large run is its time over the small
// run's (goal for ten times the text: at most 11).

#include <benchmark/benchmark.h>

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

namespace {

std::map<int64_t, double> g_md5Seconds;
std::map<int64_t, double> g_buildSeconds;

const std::string &metamap(int64_t resources) {
  static std::map<int64_t, std::string> texts;
  std::string &text = texts[resources];
  if (text.empty()) {
    text = "<?nyra version=\"1.0\"?>\n"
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

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Md5OfText(benchmark::State &state) {
  const std::string &text = metamap(state.range(0));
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

void BM_ParseAndBuild(benchmark::State &state) {
  const std::string &text = metamap(state.range(0));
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
  const double mean = total / double(state.iterations());
  g_buildSeconds[state.range(0)] = mean;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  if (g_md5Seconds.count(state.range(0)))
    state.counters["vs_md5"] = mean / g_md5Seconds[state.range(0)];
  if (state.range(0) == 100000 && g_buildSeconds.count(10000))
    state.counters["vs_10k"] = mean / g_buildSeconds[10000];
}

BENCHMARK(BM_Md5OfText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
