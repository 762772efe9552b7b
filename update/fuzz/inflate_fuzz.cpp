// Differential fuzzing of the deflate decoder: whenever the reference decoder
// (zlib) decodes the input completely, ours must hand out the same bytes, read
// in pieces and after seeks; on any input ours must neither crash nor hang.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "update/zipman/inflatestream.h"

namespace {

constexpr uint32_t kMaxOutput = 1u << 20;

class BytesSource : public InflateSource {
 public:
  BytesSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t readCompressed(uint64_t offset, uint8_t* buffer, uint32_t count) override {
    if (offset >= m_size) return 0;
    const uint32_t n = static_cast<uint32_t>(count < m_size - offset ? count : m_size - offset);
    std::memcpy(buffer, m_data + offset, n);
    return n;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// zlib's output when it reaches the end of the stream within kMaxOutput.
bool referenceDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.resize(kMaxOutput);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = kMaxOutput;
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks how the decoded data is read; the rest is the stream.
  // Reads above 32 KB take stored blocks straight from the decoder.
  const uint32_t chunk = 1 + (data[0] & 0x0F) * 997 + ((data[0] & 0x20) != 0 ? 40000 : 0);
  const bool seekAround = (data[0] & 0x10) != 0;
  ++data;
  --size;

  // Kept between runs: a fresh megabyte per input would dominate the run time.
  static std::vector<uint8_t> expected;
  const bool decodable = referenceDecode(data, size, expected);
  const uint32_t declared = decodable ? static_cast<uint32_t>(expected.size()) : kMaxOutput;

  BytesSource source(data, size);
  InflateStream stream(source, size, declared);
  static std::vector<uint8_t> got;
  got.clear();
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    const uint32_t n = stream.read(buffer.data(), chunk);
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    if (n < chunk) break;
  }
  if (!decodable) return 0;
  if (got != expected) std::abort();
  if (seekAround && !expected.empty()) {
    const uint32_t positions[] = {declared / 2, declared - 1, 0, declared};
    for (const uint32_t p : positions) {
      uint8_t byte = 0;
      if (!stream.seek(p)) std::abort();
      const uint32_t n = stream.read(&byte, 1);
      if (p < declared && (n != 1 || byte != expected[p])) std::abort();
      if (p == declared && n != 0) std::abort();
    }
  }
  return 0;
}
