// The deflate decoder against zlib's encoder, and against hand-built streams that
// probe each way a hostile stream can go wrong.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "testsupport/inflatetestdata.h"
#include "update/zipman/inflatestream.h"

using namespace inflatetest;

namespace {

// A decoder over its own copy of a compressed buffer.
struct Decoder {
  Decoder(std::vector<uint8_t> compressed, uint32_t size)
      : source(std::move(compressed)),
        stream(std::make_unique<InflateStream>(source, source.size(), size)) {}
  BufferSource source;
  std::unique_ptr<InflateStream> stream;
};

std::vector<uint8_t> readAll(InflateStream& stream, uint32_t chunk) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    const uint32_t n = stream.read(buffer.data(), chunk);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    if (n < chunk) return out;
  }
}

std::vector<uint8_t> decodeAll(const std::vector<uint8_t>& compressed, uint32_t size,
                               uint32_t chunk = 16384) {
  Decoder d(compressed, size);
  return readAll(*d.stream, chunk);
}

struct EncoderSetting {
  int level;
  int strategy;
};

std::string settingName(const ::testing::TestParamInfo<EncoderSetting>& info) {
  static const char* const strategies[] = {"Default", "Filtered", "HuffmanOnly", "Rle", "Fixed"};
  return std::string(strategies[info.param.strategy]) + "Level" + std::to_string(info.param.level);
}

class InflateAgainstZlib : public ::testing::TestWithParam<EncoderSetting> {};

TEST_P(InflateAgainstZlib, DecodesEveryContentAndSizeInEveryChunkSize) {
  const size_t sizes[] = {0, 1, 2, 255, 256, 257, 65535, 65536, 65537, 131072, 200000, 1 << 20};
  const Content contents[] = {Content::Zeros, Content::Text, Content::Random, Content::Mixed};
  const uint32_t chunks[] = {1, 7, 16384, 70000};
  uint32_t round = 0;
  for (const size_t size : sizes) {
    for (const Content content : contents) {
      const std::vector<uint8_t> data = makeContent(content, size, static_cast<uint32_t>(size));
      const std::vector<uint8_t> packed = deflateRaw(data, GetParam().level, GetParam().strategy);
      ASSERT_FALSE(packed.empty());
      // One-byte reads of the largest inputs would only slow the run down.
      uint32_t chunk = chunks[round++ % 4];
      if (chunk == 1 && size > 70000) chunk = 7;
      const std::vector<uint8_t> out = decodeAll(packed, static_cast<uint32_t>(size), chunk);
      ASSERT_EQ(out.size(), data.size()) << "size " << size << " content " << int(content);
      ASSERT_TRUE(out == data) << "size " << size << " content " << int(content);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LevelsAndStrategies, InflateAgainstZlib,
    ::testing::Values(EncoderSetting{0, Z_DEFAULT_STRATEGY}, EncoderSetting{1, Z_DEFAULT_STRATEGY},
                      EncoderSetting{6, Z_DEFAULT_STRATEGY}, EncoderSetting{9, Z_DEFAULT_STRATEGY},
                      EncoderSetting{1, Z_FIXED}, EncoderSetting{6, Z_FIXED},
                      EncoderSetting{9, Z_FIXED}, EncoderSetting{6, Z_HUFFMAN_ONLY},
                      EncoderSetting{9, Z_HUFFMAN_ONLY}, EncoderSetting{1, Z_RLE},
                      EncoderSetting{6, Z_RLE}, EncoderSetting{9, Z_RLE},
                      EncoderSetting{1, Z_FILTERED}, EncoderSetting{6, Z_FILTERED},
                      EncoderSetting{9, Z_FILTERED}),
    settingName);

class InflateSeeking : public ::testing::Test {
 protected:
  const std::vector<uint8_t> m_data = makeContent(Content::Mixed, 200000);
  Decoder m_decoder{deflateRaw(m_data, 6), 200000};
  InflateStream& m_stream = *m_decoder.stream;

  std::vector<uint8_t> readAt(int64_t position, uint32_t count) {
    EXPECT_TRUE(m_stream.seek(position));
    std::vector<uint8_t> out(count);
    out.resize(m_stream.read(out.data(), count));
    return out;
  }
  std::vector<uint8_t> expected(size_t position, size_t count) const {
    return {m_data.begin() + position, m_data.begin() + std::min(m_data.size(), position + count)};
  }
};

TEST_F(InflateSeeking, ForwardAndBackSeeksGiveTheBytesOfAStraightRead) {
  EXPECT_EQ(readAt(150000, 5000), expected(150000, 5000));
  EXPECT_EQ(m_stream.tell(), 155000u);
  EXPECT_EQ(readAt(10, 70000), expected(10, 70000));  // before the window: decodes again
  EXPECT_EQ(m_stream.tell(), 70010u);
  EXPECT_EQ(readAt(65536, 3), expected(65536, 3));            // the first byte of a window
  EXPECT_EQ(readAt(65535, 2), expected(65535, 2));            // across a window boundary
  EXPECT_EQ(readAt(70000, 131072), expected(70000, 131072));  // a read longer than the window
}

TEST_F(InflateSeeking, EndIsSeekableAndOutsideIsRefused) {
  EXPECT_TRUE(m_stream.seek(200000));
  EXPECT_EQ(m_stream.tell(), 200000u);
  uint8_t byte;
  EXPECT_EQ(m_stream.read(&byte, 1), 0u);
  EXPECT_FALSE(m_stream.seek(200001));
  EXPECT_FALSE(m_stream.seek(-1));
  EXPECT_EQ(readAt(199999, 10), expected(199999, 1));
}

TEST_F(InflateSeeking, RewindStartsOver) {
  std::vector<uint8_t> first(70000);
  ASSERT_EQ(m_stream.read(first.data(), 70000), 70000u);
  EXPECT_EQ(m_stream.tell(), 70000u);
  m_stream.rewind();
  EXPECT_EQ(m_stream.tell(), 0u);
  EXPECT_EQ(readAll(m_stream, 16384), m_data);
}

TEST(Inflate, ExactlyOneWindowReadsInOneFillAndThenEnds) {
  const std::vector<uint8_t> data = makeContent(Content::Text, 65536);
  Decoder d(deflateRaw(data, 9), 65536);
  std::vector<uint8_t> out(65536);
  ASSERT_EQ(d.stream->read(out.data(), 65536), 65536u);
  EXPECT_EQ(out, data);
  uint8_t byte;
  EXPECT_EQ(d.stream->read(&byte, 1), 0u);
}

TEST(Inflate, ReadLineSplitsAtLineFeedsAndKeepsTheLastUnterminatedLine) {
  std::string text(70000, 'x');  // a long first line crosses the window boundary
  text += "\nsecond line\nlast";
  const std::vector<uint8_t> data(text.begin(), text.end());
  Decoder d(deflateRaw(data, 6), static_cast<uint32_t>(data.size()));
  std::vector<char> line(80000);
  ASSERT_TRUE(d.stream->readLine(line.data(), 80000));
  EXPECT_EQ(std::string(line.data()), std::string(70000, 'x') + "\n");
  char small[8];
  ASSERT_TRUE(d.stream->readLine(small, sizeof small));  // capacity limits the piece
  EXPECT_STREQ(small, "second ");
  ASSERT_TRUE(d.stream->readLine(small, sizeof small));
  EXPECT_STREQ(small, "line\n");
  ASSERT_TRUE(d.stream->readLine(small, sizeof small));
  EXPECT_STREQ(small, "last");
  EXPECT_FALSE(d.stream->readLine(small, sizeof small));
}

TEST(Inflate, OutputIsClampedToTheDeclaredSize) {
  const std::vector<uint8_t> data = makeContent(Content::Text, 100000);
  Decoder d(deflateRaw(data, 6), 1000);
  const std::vector<uint8_t> out = readAll(*d.stream, 16384);
  EXPECT_EQ(out, std::vector<uint8_t>(data.begin(), data.begin() + 1000));
  EXPECT_FALSE(d.stream->seek(1001));
}

TEST(Inflate, AMatchAcrossTheWindowEndContinuesInTheNextFill) {
  // 65530 literal bytes by a stored block, then a fixed block whose 258-byte match
  // starts 6 bytes before the window ends.
  BitWriter w;
  w.bits(0, 1);
  w.bits(0, 2);
  w.alignToByte();
  w.bits(65530, 16);
  w.bits(65530 ^ 0xFFFF, 16);
  std::vector<uint8_t> expected;
  for (uint32_t i = 0; i < 65530; ++i) {
    w.byte(static_cast<uint8_t>(i % 251));
    expected.push_back(static_cast<uint8_t>(i % 251));
  }
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral(285);  // length 258
  w.fixedDistance(4);   // distance 5 + 1 extra bit
  w.bits(1, 1);         // distance 6
  w.fixedLiteral(256);
  for (uint32_t i = 0; i < 258; ++i) expected.push_back(expected[expected.size() - 6]);
  EXPECT_EQ(decodeAll(w.bytes(), static_cast<uint32_t>(expected.size()), 1000), expected);
}

// zlib's raw inflate of a whole stream in one call.
std::vector<uint8_t> zlibInflateAll(const std::vector<uint8_t>& packed, size_t size) {
  std::vector<uint8_t> out(size);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

TEST(Inflate, StoredBlocksAcrossReadAndWindowEndsFeedLaterMatches) {
  // Stored blocks of 40000 and 50000 bytes, the second straddling the 64 KB
  // window end, then a fixed block with two 258-byte matches: one from the
  // farthest distance (32768) and one whose source crosses the window end.
  BitWriter w;
  std::vector<uint8_t> expected;
  for (const uint32_t length : {40000u, 50000u}) {
    w.bits(0, 1);
    w.bits(0, 2);
    w.alignToByte();
    w.bits(length, 16);
    w.bits(length ^ 0xFFFF, 16);
    for (uint32_t i = 0; i < length; ++i) {
      const uint8_t b = static_cast<uint8_t>((i * 13 + length) % 251);
      w.byte(b);
      expected.push_back(b);
    }
  }
  w.bits(1, 1);
  w.bits(1, 2);
  for (const uint32_t distance : {32768u, 90258u - 65530u}) {
    w.fixedLiteral(285);  // length 258
    w.fixedDistance(29);  // distances 24577 to 32768, 13 extra bits
    w.bits(distance - 24577, 13);
    for (uint32_t i = 0; i < 258; ++i) expected.push_back(expected[expected.size() - distance]);
  }
  w.fixedLiteral(256);
  const std::vector<uint8_t> packed = w.bytes();
  ASSERT_EQ(zlibInflateAll(packed, expected.size()), expected);
  // Reads that end inside, at and across the stored blocks and the window end.
  for (const uint32_t chunk : {1000u, 4096u, 39999u, 65536u, 70000u, 100000u}) {
    EXPECT_EQ(decodeAll(packed, static_cast<uint32_t>(expected.size()), chunk), expected)
        << "chunk " << chunk;
  }
}

// Hand-built hostile streams. Each decodes the bytes before the fault and then
// stops for good.
struct HostileStream {
  const char* name;
  std::vector<uint8_t> (*build)();
  std::vector<uint8_t> goodPrefix;
};

std::vector<uint8_t> fixedBlockWith(void (*body)(BitWriter&)) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  body(w);
  return w.bytes();
}

// A dynamic block header with the given HLIT field and code lengths of 8 for the
// first 256 + HLIT-field symbols, written with the 17/18 and literal length codes.
std::vector<uint8_t> dynamicWithLiteralCount(uint32_t hlitField) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(hlitField, 5);
  w.bits(0, 5);   // one distance code
  w.bits(15, 4);  // all 19 code-length lengths
  // Code-length code: symbols 8 and 0 get 1-bit codes (0 -> symbol 0, 1 -> symbol 8).
  const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (uint8_t s : order) w.bits(s == 0 || s == 8 ? 1 : 0, 3);
  for (uint32_t i = 0; i < 257 + hlitField; ++i) w.code(1, 1);
  w.code(0, 1);
  return w.bytes();
}

const HostileStream kHostileStreams[] = {
    {"stored block whose NLEN is not the complement of LEN",
     [] {
       BitWriter w;
       w.bits(0, 1);
       w.bits(0, 2);
       w.alignToByte();
       w.bits(3, 16);
       w.bits(3 ^ 0xFFFF, 16);
       w.byte('a');
       w.byte('b');
       w.byte('c');
       w.bits(1, 1);
       w.bits(0, 2);
       w.alignToByte();
       w.bits(3, 16);
       w.bits(0x1234, 16);
       w.byte('d');
       w.byte('e');
       w.byte('f');
       return w.bytes();
     },
     {'a', 'b', 'c'}},
    {"dynamic block with 287 literal/length codes", [] { return dynamicWithLiteralCount(30); }, {}},
    {"block type 3",
     [] {
       BitWriter w;
       w.bits(1, 1);
       w.bits(3, 2);
       w.bits(0, 16);
       return w.bytes();
     },
     {}},
    {"distance reaching before the start of the data",
     [] {
       return fixedBlockWith([](BitWriter& w) {
         w.fixedLiteral('x');
         w.fixedLiteral('y');
         w.fixedLiteral(257);
         w.fixedDistance(2);  // length 3, distance 3: one byte too far
         w.fixedLiteral(256);
       });
     },
     {'x', 'y'}},
    {"fixed distance code 30",
     [] {
       return fixedBlockWith([](BitWriter& w) {
         w.fixedLiteral('q');
         w.fixedLiteral(257);
         w.fixedDistance(30);
         w.fixedLiteral(256);
       });
     },
     {'q'}},
    {"fixed distance code 31",
     [] {
       return fixedBlockWith([](BitWriter& w) {
         w.fixedLiteral('q');
         w.fixedLiteral(257);
         w.fixedDistance(31);
         w.fixedLiteral(256);
       });
     },
     {'q'}},
    {"fixed literal/length code 286",
     [] {
       return fixedBlockWith([](BitWriter& w) {
         w.fixedLiteral('z');
         w.fixedLiteral(286);
       });
     },
     {'z'}},
    {"a length when the block has no distance codes",
     [] {
       // 258 literal/length codes (254 of 8 bits; 'a', 'b', 256 and 257 of 9 bits)
       // and one distance code of length 0, so the distance table is empty.
       BitWriter w;
       w.bits(1, 1);
       w.bits(2, 2);
       w.bits(1, 5);
       w.bits(0, 5);
       w.bits(15, 4);
       const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
       // Code-length code: 0 -> symbol 0, 10 -> symbol 8, 11 -> symbol 9.
       for (uint8_t s : order) w.bits(s == 0 ? 1 : (s == 8 || s == 9) ? 2 : 0, 3);
       for (uint32_t s = 0; s < 258; ++s) {
         if (s == 'a' || s == 'b' || s == 256 || s == 257)
           w.code(3, 2);
         else
           w.code(2, 2);
       }
       w.code(0, 1);    // the one distance length: 0
       w.code(97, 8);   // 'c': the 98th eight-bit code
       w.code(511, 9);  // symbol 257, length 3
       w.bits(0, 16);
       return w.bytes();
     },
     {'c'}},
    {"input ending inside a block",
     [] {
       std::vector<uint8_t> packed = deflateRaw(makeContent(Content::Text, 5000), 6);
       packed.resize(packed.size() / 2);
       return packed;
     },
     {}},
};

TEST(Inflate, HostileStreamsStopAtTheFault) {
  for (const HostileStream& h : kHostileStreams) {
    Decoder d(h.build(), 100000);
    std::vector<uint8_t> out = readAll(*d.stream, 4096);
    if (!h.goodPrefix.empty()) {
      EXPECT_EQ(out, h.goodPrefix) << h.name;
    }
    EXPECT_LT(out.size(), 100000u) << h.name;
    uint8_t byte;
    EXPECT_EQ(d.stream->read(&byte, 1), 0u) << h.name << ": reads after a fault stay at 0";
  }
}

TEST(Inflate, LookAheadPastTheLastByteReadsZeros) {
  // The 3-bit header, six 9-bit literals and the 7-bit end code fill exactly 8
  // bytes: the 9-bit lookup of the end code reaches 2 bits past the last byte.
  const std::vector<uint8_t> literals = {200, 201, 202, 203, 204, 205};
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  for (const uint8_t literal : literals) w.fixedLiteral(literal);
  w.fixedLiteral(256);
  const std::vector<uint8_t> packed = w.bytes();
  ASSERT_EQ(packed.size(), 8u);
  BufferSource source(packed);
  Inflater inflater(source, packed.size());
  ASSERT_TRUE(inflater.fill());
  EXPECT_EQ(std::vector<uint8_t>(inflater.window(), inflater.window() + inflater.produced()),
            literals);
  EXPECT_FALSE(inflater.fill());
  EXPECT_FALSE(inflater.failed()) << "the data ends at its end code, not at a fault";
  // Without the last byte the end code is incomplete: the data ends short.
  std::vector<uint8_t> cut(packed.begin(), packed.end() - 1);
  Decoder d(cut, 7);
  EXPECT_EQ(readAll(*d.stream, 16), std::vector<uint8_t>(literals.begin(), literals.end() - 1));
}

TEST(Inflate, TableBuilderReportsCompletenessAndOversubscription) {
  InflateTable table;
  const uint8_t complete[] = {2, 2, 2, 3, 3};
  const uint8_t incomplete[] = {2, 2, 2};
  const uint8_t over[] = {1, 1, 2};
  const uint8_t lone[] = {0, 1};
  const uint8_t none[] = {0, 0, 0};
  const uint8_t tooLong[] = {16, 1};
  EXPECT_EQ(buildInflateTable(complete, 5, InflateAlphabet::CodeLengths, 7, table),
            kInflateTableComplete);
  EXPECT_EQ(buildInflateTable(incomplete, 3, InflateAlphabet::CodeLengths, 7, table),
            kInflateTableIncomplete);
  EXPECT_EQ(buildInflateTable(over, 3, InflateAlphabet::CodeLengths, 7, table),
            kInflateTableOverSubscribed);
  EXPECT_EQ(buildInflateTable(lone, 2, InflateAlphabet::Distance, 6, table), kInflateTableComplete);
  EXPECT_EQ(buildInflateTable(tooLong, 2, InflateAlphabet::Distance, 6, table),
            kInflateTableOverSubscribed);
  ASSERT_EQ(buildInflateTable(none, 3, InflateAlphabet::Distance, 6, table), kInflateTableComplete);
  for (const InflateEntry& e : table.entries)
    EXPECT_EQ(e.op, kInflateOpInvalid) << "a lookup in an empty table is invalid";
}

TEST(Inflate, ParallelDecodersShareTheFixedTables) {
  // The first fixed block of the process may be met by several threads at once.
  const std::vector<uint8_t> data = makeContent(Content::Mixed, 150000);
  const std::vector<uint8_t> packed = deflateRaw(data, 6, Z_FIXED);
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { ok[t] = decodeAll(packed, 150000) == data; });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

}  // namespace
