// SQSH codec speed and size against zlib's compress and uncompress, in the same run
// and on the same data: TDF-like text and 8-bit image data. Each iteration times
// both, so the counters carry the ratios directly. zlib's compress and uncompress
// also compute an Adler-32 checksum of the data, which SQSH does not.
#include "gamefs/squash.h"

#include <benchmark/benchmark.h>

#include <zlib.h>
#include "bench/benchsupport.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::seconds;

// Both samples are exactly 1 << 20 = 1,048,576 bytes, so text and image results compare like
// sizes.
constexpr size_t kSampleSize = 1 << 20;

std::vector<uint8_t> tdfText() {
  static const char* const keys[] = {"Name",     "Objectname",      "Side",        "Speed",
                                     "Armour",   "BuildCostEnergy", "Description", "Footprintx",
                                     "Category", "SoundCategory"};
  static const char* const values[] = {
      "ARM", "CORE",     "Light Tank", "1.25", "2400", "TANK LEVEL1", "Fast attack vehicle",
      "2",   "ARM_TANK", "0"};
  std::string text;
  uint32_t state = 12345;
  int unit = 0;
  while (text.size() < kSampleSize) {
    text += "[UNITINFO" + std::to_string(unit++) + "]\r\n\t{\r\n";
    for (int i = 0; i < 12; ++i) {
      // One linear congruential step per field; different bit ranges of the same state pick the
      // key (bits from 16 up) and the value (bits from 8 up).
      state = state * 1103515245 + 12345;
      text += "\t";
      text += keys[(state >> 16) % 10];
      text += "=";
      text += values[(state >> 8) % 10];
      // About one field in three gets a number from 0 to 999 appended, so values are not all drawn
      // from the same ten strings.
      if ((state >> 4) % 3 == 0) text += std::to_string(state % 1000);
      text += ";\r\n";
    }
    text += "\t}\r\n";
  }
  // The last unit is usually cut mid-line here.
  text.resize(kSampleSize);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Palette indices of a terrain-like picture: smooth bands, some noise, flat areas.
std::vector<uint8_t> imageData() {
  std::vector<uint8_t> pixels(kSampleSize);
  const size_t width = 1024;
  uint32_t state = 99;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i % width, y = i / width;
    state = state * 1664525 + 1013904223;
    // The two waves give a shade between -14 and 14, truncated toward zero, so the band value lies
    // between 82 and 110 before noise.
    const double shade = 8 * std::sin(double(x) / 37.0) + 6 * std::cos(double(y) / 23.0);
    uint8_t value = uint8_t(96 + int(shade));
    // Only when the top byte of the state is below 40, about 16% of pixels, is 0 to 3 added.
    if ((state >> 24) < 40) value = uint8_t(value + (state >> 20) % 4);
    // Applied last, so these 64 x 64 blocks stay flat whatever the bands and noise gave.
    if ((x / 64 + y / 64) % 5 == 0) value = 16;  // water
    pixels[i] = value;
  }
  return pixels;
}

// Both samples are built once, on the first call, and shared by every benchmark and argument; any
// nonzero `which` gives the image.
const std::vector<uint8_t>& sample(int which) {
  static const std::vector<uint8_t> text = tdfText();
  static const std::vector<uint8_t> image = imageData();
  return which == 0 ? text : image;
}

// MB/s of both over all iterations, and our speed as a multiple of zlib's.
void reportSpeeds(benchmark::State& state, size_t sampleBytes, double oursTime, double zlibTime) {
  // Decimal megabytes: 1,048,576 bytes over 10 iterations is 10.49 MB.
  const double mb = double(sampleBytes) * double(state.iterations()) / 1e6;
  state.counters["lz_MBps"] = mb / oursTime;
  state.counters["zlib_MBps"] = mb / zlibTime;
  // Above 1 means SQSH was faster: 30 ms for zlib against 10 ms for SQSH gives 3.
  state.counters["speed_vs_zlib"] = zlibTime / oursTime;
}

void BM_Encode(benchmark::State& state) {
  const auto& input = sample(int(state.range(0)));
  std::vector<uint8_t> ours(input.size() * 2), theirs(compressBound(input.size()));
  double oursTime = 0, zlibTime = 0;
  uint32_t oursSize = 0;
  uLongf zlibSize = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const int32_t n = Squash::LzCompress(ours.data(), uint32_t(ours.size()), input.data(),
                                         uint32_t(input.size()));
    auto t1 = std::chrono::steady_clock::now();
    // zlib reads this as the output room and overwrites it with the compressed length, so it is
    // reset before every call.
    zlibSize = theirs.size();
    compress(theirs.data(), &zlibSize, input.data(), input.size());
    auto t2 = std::chrono::steady_clock::now();
    oursSize = uint32_t(n);
    oursTime += seconds(t1 - t0);
    zlibTime += seconds(t2 - t1);
    // Only the SQSH time becomes the benchmark's manual time; zlib's appears only in the counters.
    state.SetIterationTime(seconds(t1 - t0));
  }
  reportSpeeds(state, input.size(), oursTime, zlibTime);
  state.counters["lz_ratio"] = double(oursSize) / double(input.size());
  state.counters["zlib_ratio"] = double(zlibSize) / double(input.size());
}

void BM_Decode(benchmark::State& state) {
  const auto& input = sample(int(state.range(0)));
  std::vector<uint8_t> ours(input.size() * 2), theirs(compressBound(input.size()));
  // Both encodings are made once, outside the loop, so the loop times expansion alone.
  const int32_t oursSize =
      Squash::LzCompress(ours.data(), uint32_t(ours.size()), input.data(), uint32_t(input.size()));
  uLongf zlibSize = theirs.size();
  compress(theirs.data(), &zlibSize, input.data(), input.size());
  std::vector<uint8_t> out(input.size());
  double oursTime = 0, zlibTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const int32_t n =
        Squash::LzExpand(out.data(), ours.data(), size_t(oursSize), uint32_t(out.size()));
    auto t1 = std::chrono::steady_clock::now();
    // Reset each time for the same reason as in encoding: uncompress reads the room and writes
    // back the length produced.
    uLongf produced = out.size();
    uncompress(out.data(), &produced, theirs.data(), zlibSize);
    auto t2 = std::chrono::steady_clock::now();
    // Both decoders must give back exactly the sample's length; any other count stops the run with
    // this error.
    if (n != int32_t(input.size()) || produced != input.size())
      state.SkipWithError("round trip failed");
    oursTime += seconds(t1 - t0);
    zlibTime += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  reportSpeeds(state, input.size(), oursTime, zlibTime);
}

}  // namespace

// Argument 0: TDF-like text; 1: 8-bit image data.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The argument picks the sample passed to sample().
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
