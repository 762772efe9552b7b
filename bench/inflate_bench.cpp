// Inflate of 16 MiB of incompressible (random), text and mixed data packed by
// zlib at level 6: our decoder against zlib's inflate, both handing the data out
// in 64 KB pieces as an extraction reads it, interleaved and by thread time. The
// ratio counter is our time over zlib's (goal: at most 1.5). Random data packs
// into stored blocks, text into literal-heavy ones.

#include <benchmark/benchmark.h>

#include <zlib.h>
#include "bench/benchsupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "testsupport/inflatetestdata.h"
#include "update/zipman/inflatestream.h"

namespace {

constexpr size_t kCorpusSize = size_t(16) << 20;
constexpr uint32_t kPiece = 65536;

struct Corpus {
  std::vector<uint8_t> packed;
  uint32_t size = 0;
};

// Reads the packed bytes where they lie, as zlib does: copying them into a
// source of their own would charge our side for a 16 MiB copy and its page faults.
class CorpusSource : public InflateSource {
 public:
  explicit CorpusSource(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  uint32_t readCompressed(uint64_t offset, uint8_t* buffer, uint32_t count) override {
    if (offset >= m_bytes.size()) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, m_bytes.size() - offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return n;
  }

 private:
  const std::vector<uint8_t>& m_bytes;
};

const Corpus& corpus(inflatetest::Content kind) {
  static std::map<inflatetest::Content, Corpus> made;
  Corpus& c = made[kind];
  if (c.packed.empty()) {
    const std::vector<uint8_t> data = inflatetest::makeContent(kind, kCorpusSize);
    c.packed = inflatetest::deflateRaw(data, 6);
    c.size = static_cast<uint32_t>(data.size());
  }
  return c;
}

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
  CorpusSource source(c.packed);
  InflateStream stream(source, c.packed.size(), c.size);
  uint64_t total = 0;
  while (const uint32_t n = stream.read(piece.data(), kPiece)) total += n;
  return total;
}

void BM_InflateVsZlib(benchmark::State& state) {
  const Corpus& c = corpus(static_cast<inflatetest::Content>(state.range(0)));
  std::vector<uint8_t> piece(kPiece);
  bench::compareInterleaved(
      state, "ratio",
      [&] {
        if (ourInflate(c, piece) != c.size) state.SkipWithError("our decoder failed");
      },
      [&] {
        if (zlibInflate(c, piece) != c.size) state.SkipWithError("zlib failed");
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size));
}

}  // namespace

BENCHMARK(BM_InflateVsZlib)
    ->ArgName("content")  // 1 text, 2 random, 3 mixed
    ->Arg(int(inflatetest::Content::Random))
    ->Arg(int(inflatetest::Content::Text))
    ->Arg(int(inflatetest::Content::Mixed))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);
BENCHMARK_MAIN();
