// TDF parsing throughput on a multi-megabyte text, compared in the same run with a
// memchr scan of the same buffer for the field terminators (the least any parser
// must do), interleaved and by thread time; the ratio is reported as
// time_vs_memchr (goal: at most 20). The parsed document is destroyed inside the
// measure, as every load of a file ends.
#include "bench/benchsupport.h"
#include "gamefs/tdffile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Unit definitions in the shape the game's files have: sections with a dozen
// fields, a nested weapon section and comments.
std::string makeText(size_t bytes) {
  std::string text;
  text.reserve(bytes + 1024);
  for (int unit = 0; text.size() < bytes; ++unit) {
    text += "[UNITINFO" + std::to_string(unit) + "]\r\n{\r\n";
    text += "\tName=Heavy Tank " + std::to_string(unit) + ";\r\n";
    text += "\tUnitName=tank" + std::to_string(unit) + ";  // internal name\r\n";
    text += "\tSide=ARM;\r\n\tBuildCostEnergy=" + std::to_string(1000 + unit % 977) + ";\r\n";
    text += "\tBuildCostMetal=250;\r\n\tMaxDamage=1800;\r\n\tMaxVelocity=1.35;\r\n";
    text += "\tTurnRate=420;\r\n\tAcceleration=0.04;\r\n\tSightDistance=320;\r\n";
    text += "\tDescription=Heavy assault tank with a long gun;\r\n\tColor=120 80 40;\r\n";
    text +=
        "\t/* weapons "
        "*/"
        "\r\n\t[WEAPON1]\r\n\t{\r\n\t\tRange=450;\r\n\t\tReload=2.4;\r\n\t\tDamage=130;\r\n\t}\r\n}"
        "\r\n";
  }
  return text;
}

size_t countTerminators(const std::string& text) {
  size_t count = 0;
  const char* at = text.data();
  const char* end = at + text.size();
  while ((at = static_cast<const char*>(std::memchr(at, ';', size_t(end - at)))) != nullptr) {
    ++count;
    ++at;
  }
  return count;
}

void BM_TdfParseVsMemchr(benchmark::State& state) {
  const std::string text = makeText(size_t(state.range(0)) << 20);
  bench::compareInterleaved(
      state, "time_vs_memchr",
      [&] {
        TdfFile file;
        std::string error;
        if (!file.TryParse(text.data(), int64_t(text.size()), "bench.tdf", &error))
          state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(file.GetRoot());
      },
      [&] { benchmark::DoNotOptimize(countTerminators(text)); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

// Argument: text size in MB.
BENCHMARK(BM_TdfParseVsMemchr)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

int main(int argc, char** argv) {
  return bench::runKeepingFreedMemory(argc, argv);
}
