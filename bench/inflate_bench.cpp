// Inflate of a 64 MiB mixed corpus packed by zlib at level 6: our decoder against
// zlib's inflate, both handing the data out in 64 KB pieces as an extraction
// reads it. The ratio counter is our time over zlib's (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include <zlib.h>
#include "bench/benchsupport.h"

#include <chrono>
#include <vector>

#include "update/tests/inflatetestdata.h"
#include "update/zipman/inflatestream.h"

namespace {

using bench::seconds;

constexpr size_t kCorpusSize = size_t(64) << 20;
constexpr uint32_t kPiece = 65536;

struct Corpus {
  std::vector<uint8_t> packed;
  uint32_t size = 0;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus made;
    const std::vector<uint8_t> data =
        inflatetest::makeContent(inflatetest::Content::Mixed, kCorpusSize);
    made.packed = inflatetest::deflateRaw(data, 6);
    made.size = static_cast<uint32_t>(data.size());
    return made;
  }();
  return c;
}

double g_zlibSeconds = 0;

uint64_t zlibInflate(const Corpus& c, std::vector<uint8_t>& piece) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(c.packed.data());
  z.avail_in = static_cast<uInt>(c.packed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = kPiece;
    rc = inflate(&z, Z_NO_FLUSH);
  }
  const uint64_t total = z.total_out;
  inflateEnd(&z);
  return total;
}

uint64_t ourInflate(const Corpus& c, std::vector<uint8_t>& piece) {
  inflatetest::BufferSource source(c.packed);
  InflateStream stream(source, c.packed.size(), c.size);
  uint64_t total = 0;
  while (const uint32_t n = stream.read(piece.data(), kPiece)) total += n;
  return total;
}

// The average seconds of one decode of the whole corpus.
double timeDecodes(benchmark::State& state,
                   uint64_t (*decode)(const Corpus&, std::vector<uint8_t>&), const char* failure) {
  const Corpus& c = corpus();
  std::vector<uint8_t> piece(kPiece);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (decode(c, piece) != c.size) state.SkipWithError(failure);
    total += seconds(start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size));
  return total / double(state.iterations());
}

void BM_ZlibInflate(benchmark::State& state) {
  g_zlibSeconds = timeDecodes(state, zlibInflate, "zlib did not decode the corpus");
}

void BM_OurInflate(benchmark::State& state) {
  const double ours = timeDecodes(state, ourInflate, "our decoder did not decode the corpus");
  if (g_zlibSeconds > 0) state.counters["ratio"] = ours / g_zlibSeconds;
}

}  // namespace

BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OurInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
