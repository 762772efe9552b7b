/*
 * Tests Squash, which packs a buffer into a chunk made of a 19-byte header and a packed payload,
 * and unpacks it back. Type 1 is an LZ stream of groups, each a flag byte followed by literals and
 * two-byte references. A second method can also be unpacked in pieces, and either type may be
 * scrambled. The helpers build chunks with Pack, size outputs from the header and patch header
 * fields. The tests check exact bytes, round trips, each error code, size bounds, shared state
 * such as the preset window, and agreement with Python scripts.
 */
#include "gamefs/squash.h"

#include "testsupport/gamefsfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <thread>

using namespace gamefstest;

namespace {

// Sizes the buffer by GetMaxPackedSize, passes its length in through capacity, and shrinks it to
// the length Pack writes back.
std::vector<uint8_t> pack(const std::vector<uint8_t>& input, int packType, int scramble = 0) {
  std::vector<uint8_t> chunk(Squash::GetMaxPackedSize(uint32_t(input.size()), packType));
  uint32_t capacity = uint32_t(chunk.size());
  EXPECT_EQ(Squash::Pack(chunk.data(), &capacity, input.data(), uint32_t(input.size()), packType,
                         scramble),
            Squash::SQUASHERR_OK);
  chunk.resize(capacity);
  return chunk;
}

int32_t unpack(std::vector<uint8_t>& chunk, std::vector<uint8_t>& out) {
  // The output is sized from the header's unpacked size. chunk is taken by non-const reference
  // because unpacking a scrambled chunk changes it.
  out.assign(Squash::GetUnpackedSize(chunk.data(), chunk.size()), 0);
  return Squash::Unpack(out.data(), out.size(), chunk.data(), chunk.size());
}

std::vector<uint8_t> payload(const std::vector<uint8_t>& chunk) {
  // Drops the header, leaving the payload bytes.
  return std::vector<uint8_t>(chunk.begin() + SquashHeader::kSize, chunk.end());
}

void setUnpackedSize(std::vector<uint8_t>& chunk, uint32_t size) {
  // Writes size little-endian into header bytes 11 to 14, the unpacked-size field.
  for (int i = 0; i < 4; ++i) chunk[11 + i] = uint8_t(size >> (8 * i));
}

std::vector<uint8_t> sampleText(size_t count) {
  static const char* const words[] = {"[UNITINFO]",  "{",     "Name=", "Armour;",
                                      "Objectname=", "Side=", "ARM;",  "}",
                                      "Speed=1.5;",  "\r\n",  "\t"};
  std::vector<uint8_t> text;
  // A fixed seed and the same linear congruential step give the same text on every run; the upper
  // bits of state choose each word.
  uint32_t state = 1;
  while (text.size() < count) {
    state = state * 1103515245 + 12345;
    const char* w = words[(state >> 16) % std::size(words)];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  text.resize(count);
  return text;
}

// Runs of 1 to `longest` equal letters out of the first `letters` of the alphabet.
std::vector<uint8_t> letterRuns(size_t count, uint32_t seed, uint32_t letters, uint32_t longest) {
  std::vector<uint8_t> bytes;
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245 + 12345;
    return state >> 16;
  };
  while (bytes.size() < count) {
    // Each call to next advances the same state: first it picks the letter, then the run length of
    // 1 to longest.
    const uint8_t letter = uint8_t('a' + next() % letters);
    bytes.insert(bytes.end(), 1 + next() % longest, letter);
  }
  bytes.resize(count);
  return bytes;
}

}  // namespace

TEST(SquashLz, OneByteIsOneGroupWithTheEndMarker) {
  const auto chunk = pack({'x'}, 1);
  // 19 header bytes plus a 4-byte payload. Flag byte 2 marks item 1 as a reference, the literal x
  // is item 0, and the zero word is the end marker.
  EXPECT_EQ(chunk.size(), 23u);
  EXPECT_EQ(payload(chunk), (std::vector<uint8_t>{2, 'x', 0, 0}));
  // header: magic, version 2, type 1, plain, sizes and byte sum
  EXPECT_EQ(std::memcmp(chunk.data(), "SQSH", 4), 0);
  EXPECT_EQ(chunk[4], 2);
  EXPECT_EQ(chunk[5], 1);
  EXPECT_EQ(chunk[6], 0);
  // Byte 7 starts the packed size (4) and byte 11 the unpacked size (1). Byte 15 starts the byte
  // sum of the payload: 2 + 'x' + 0 + 0.
  EXPECT_EQ(chunk[7], 4);
  EXPECT_EQ(chunk[11], 1);
  EXPECT_EQ(chunk[15], 2 + 'x');
}

TEST(SquashLz, EightLiteralsFillAGroupAndTheEndMarkerStartsAnother) {
  const auto chunk = pack({1, 2, 3, 4, 5, 6, 7, 8}, 1);
  // Flag byte 0 marks all eight items as literals. The end marker then needs a new group, whose
  // flag 1 marks its first item as a reference.
  EXPECT_EQ(payload(chunk), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0}));
}

TEST(SquashLz, RunOfFortyBytesIsALiteralAndThreeSelfOverlappingReferences) {
  const std::vector<uint8_t> run(40, 'a');
  auto chunk = pack(run, 1);
  const auto packed = payload(chunk);
  ASSERT_EQ(packed.size(), 10u);
  // Flag 30 sets bits 1 to 4: one literal a, three references, then the end marker.
  EXPECT_EQ(packed[0], 30);
  EXPECT_EQ(packed[1], 'a');
  const uint32_t lengths[] = {17, 17, 5};
  for (int i = 0; i < 3; ++i) {
    const uint32_t word = packed[2 + 2 * i] | packed[3 + 2 * i] << 8;
    // The low four bits hold the length minus 2, so one reference covers at most 17 bytes: 1 + 17
    // + 17 + 5 = 40. The first reference follows a single literal but copies 17 bytes, so it reads
    // bytes it has just written.
    EXPECT_EQ((word & 15) + 2, lengths[i]);
    EXPECT_NE(word >> 4, 0u);
  }
  EXPECT_EQ(packed[8], 0);
  EXPECT_EQ(packed[9], 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(unpack(chunk, out), Squash::SQUASHERR_OK);
  EXPECT_EQ(out, run);
}

TEST(Squash, RoundTripsBothMethodsPlainAndScrambled) {
  std::vector<uint8_t> repeating(4097 * 3);
  for (size_t i = 0; i < repeating.size(); ++i) repeating[i] = uint8_t(i % 4097 % 251);
  const std::vector<std::vector<uint8_t>> inputs = {
      {0}, std::vector<uint8_t>(70000, 0), noise(100000, 1), sampleText(50000), repeating,
  };
  for (int type : {1, 2})
    for (int scramble : {0, 1})
      for (const auto& input : inputs) {
        auto chunk = pack(input, type, scramble);
        // Byte 6 records whether the chunk was scrambled.
        EXPECT_EQ(chunk[6], scramble);
        std::vector<uint8_t> out;
        ASSERT_EQ(unpack(chunk, out), Squash::SQUASHERR_OK)
            << type << " " << scramble << " " << input.size();
        EXPECT_EQ(out, input);
      }
}

TEST(Squash, PackRefusesBadArgumentsAndTypes) {
  std::vector<uint8_t> out(256);
  const uint8_t in[4] = {1, 2, 3, 4};
  uint32_t capacity = 256;
  EXPECT_EQ(Squash::Pack(nullptr, &capacity, in, 4, 1, 0), Squash::SQUASHERR_BADPARAMS);
  EXPECT_EQ(Squash::Pack(out.data(), &capacity, nullptr, 4, 1, 0), Squash::SQUASHERR_BADPARAMS);
  EXPECT_EQ(Squash::Pack(out.data(), &capacity, in, 0, 1, 0), Squash::SQUASHERR_BADPARAMS);
  for (int type : {0, 3, 4, 200, -1})
    EXPECT_EQ(Squash::Pack(out.data(), &capacity, in, 4, type, 0), Squash::SQUASHERR_BADUNPACKTYPE)
        << type;
  // None of the refusals changes capacity.
  EXPECT_EQ(capacity, 256u);
}

TEST(Squash, PackStopsAtTheCapacityWithoutWritingAHeader) {
  const auto input = noise(5000, 2);  // does not shrink
  for (int type : {1, 2}) {
    for (uint32_t capacity : {0u, 10u, 19u, 100u, 4000u}) {
      std::vector<uint8_t> out(capacity + 64, 0xAA);
      uint32_t room = capacity;
      EXPECT_EQ(Squash::Pack(out.data(), &room, input.data(), uint32_t(input.size()), type, 0),
                Squash::SQUASHERR_BADPACKTYPE);
      // On failure, room keeps the capacity passed in, no header byte is written, and nothing
      // lands at or past the capacity.
      EXPECT_EQ(room, capacity);
      EXPECT_EQ(out[0], 0xAA);
      for (size_t i = capacity; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAA) << "wrote past the capacity at " << i;
    }
  }
}

TEST(Squash, UnpackReportsEachKindOfDamage) {
  const auto input = sampleText(3000);
  std::vector<uint8_t> out(input.size(), 0x55);

  auto badMagic = pack(input, 1);
  badMagic[0] = 'X';
  EXPECT_EQ(Squash::Unpack(out.data(), out.size(), badMagic.data(), badMagic.size()),
            Squash::SQUASHERR_BADHEADER);
  // A bad magic is caught before any output is written.
  EXPECT_EQ(out, std::vector<uint8_t>(input.size(), 0x55));

  for (uint8_t type : {0, 3, 4, 9}) {
    auto chunk = pack(input, 2);
    // Byte 5 is the pack type, and values other than the two supported ones are refused.
    chunk[5] = type;
    EXPECT_EQ(Squash::Unpack(out.data(), out.size(), chunk.data(), chunk.size()),
              Squash::SQUASHERR_BADUNPACKTYPE);
  }

  auto changedByte = pack(input, 1);
  // Byte 40 lies in the payload, so the header passes and the byte sum fails.
  changedByte[40] ^= 0x10;
  EXPECT_EQ(Squash::Unpack(out.data(), out.size(), changedByte.data(), changedByte.size()),
            Squash::SQUASHERR_BADCHECKSUM);

  for (int type : {1, 2}) {
    auto longer = pack(input, type);
    // Claiming one byte more makes the stream end short of the stated size, and one byte less
    // makes it run past it. Both give BADUNPACKSIZE.
    setUnpackedSize(longer, uint32_t(input.size() + 1));
    std::vector<uint8_t> roomy(input.size() + 1);
    EXPECT_EQ(Squash::Unpack(roomy.data(), roomy.size(), longer.data(), longer.size()),
              Squash::SQUASHERR_BADUNPACKSIZE);
    auto shorter = pack(input, type);
    setUnpackedSize(shorter, uint32_t(input.size() - 1));
    EXPECT_EQ(Squash::Unpack(out.data(), out.size(), shorter.data(), shorter.size()),
              Squash::SQUASHERR_BADUNPACKSIZE);
  }

  auto truncated = pack(input, 1);
  // Data one byte short of the packed size stated in the header, or fewer than the 19 header
  // bytes, counts as a bad header.
  EXPECT_EQ(Squash::Unpack(out.data(), out.size(), truncated.data(), truncated.size() - 1),
            Squash::SQUASHERR_BADHEADER);
  EXPECT_EQ(Squash::Unpack(out.data(), out.size(), truncated.data(), 18),
            Squash::SQUASHERR_BADHEADER);

  auto tooBig = pack(input, 1);
  // An output buffer one byte smaller than the unpacked size is refused.
  EXPECT_EQ(Squash::Unpack(out.data(), out.size() - 1, tooBig.data(), tooBig.size()),
            Squash::SQUASHERR_BADUNPACKSIZE);
}

// Unpacked a piece at a time, a chunk gives the bytes Unpack gives, in order, and
// each kind of damage Unpack reports; the taker can stop it.
TEST(Squash, UnpackInPiecesGivesTheSameBytesAndTheSameRefusals) {
  const auto input = sampleText(70000);
  const auto unpackInPieces = [](std::vector<uint8_t> chunk, size_t pieceSize,
                                 std::vector<uint8_t>* out = nullptr, size_t stopAfter = SIZE_MAX) {
    std::vector<uint8_t> piece(pieceSize);
    size_t pieces = 0;
    return Squash::unpackInPieces(chunk.data(), chunk.size(), piece,
                                  [&](std::span<const uint8_t> bytes) {
                                    if (bytes.empty() || bytes.size() > piece.size()) return false;
                                    if (out) out->insert(out->end(), bytes.begin(), bytes.end());
                                    return ++pieces < stopAfter;
                                  });
  };
  for (const int scramble : {0, 1}) {
    for (const size_t pieceSize :
         {size_t(1), size_t(1000), size_t(65536), size_t(70000), size_t(1) << 20}) {
      std::vector<uint8_t> out;
      EXPECT_EQ(unpackInPieces(pack(input, Squash::kPackZlib, scramble), pieceSize, &out),
                Squash::SQUASHERR_OK)
          << pieceSize;
      EXPECT_EQ(out, input) << pieceSize;
    }
  }

  auto badMagic = pack(input, Squash::kPackZlib);
  badMagic[0] = 'X';
  auto changedByte = pack(input, Squash::kPackZlib);
  changedByte[40] ^= 0x10;
  auto longer = pack(input, Squash::kPackZlib);
  setUnpackedSize(longer, uint32_t(input.size() + 1));
  auto shorter = pack(input, Squash::kPackZlib);
  setUnpackedSize(shorter, uint32_t(input.size() - 1));
  auto cut = pack(input, Squash::kPackZlib);
  cut.resize(cut.size() - 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    int32_t result;
  };
  const Case cases[] = {
      {"bad magic", badMagic, Squash::SQUASHERR_BADHEADER},
      {"changed byte", changedByte, Squash::SQUASHERR_BADCHECKSUM},
      {"longer than the stream", longer, Squash::SQUASHERR_BADUNPACKSIZE},
      {"shorter than the stream", shorter, Squash::SQUASHERR_BADUNPACKSIZE},
      {"cut short", cut, Squash::SQUASHERR_BADHEADER},
      {"the other method", pack(input, Squash::kPackLz77), Squash::SQUASHERR_BADUNPACKTYPE},
  };
  for (const Case& c : cases) {
    for (const size_t pieceSize : {size_t(1000), size_t(1) << 20})
      EXPECT_EQ(unpackInPieces(c.chunk, pieceSize), c.result) << c.what << " " << pieceSize;
  }
  // A taker that stops after three pieces makes the call return BADPARAMS, as does a zero-length
  // piece buffer.
  EXPECT_EQ(unpackInPieces(pack(input, Squash::kPackZlib), 1000, nullptr, 3),
            Squash::SQUASHERR_BADPARAMS);
  EXPECT_EQ(unpackInPieces(pack(input, Squash::kPackZlib), 0), Squash::SQUASHERR_BADPARAMS);
}

TEST(Squash, UnpackingAScrambledChunkTwiceFailsTheSecondTime) {
  auto chunk = pack(sampleText(500), 1, 1);
  std::vector<uint8_t> out;
  EXPECT_EQ(unpack(chunk, out), Squash::SQUASHERR_OK);
  // The first unpack undoes the scramble inside chunk itself. The second then unscrambles bytes
  // that are already plain, and the byte sum fails.
  EXPECT_EQ(unpack(chunk, out), Squash::SQUASHERR_BADCHECKSUM);
}

TEST(Squash, ScrambleIsUndoneAndRepeatsEvery256Bytes) {
  auto bytes = noise(1000, 9);
  const auto original = bytes;
  Squash::Scramble(bytes.data(), bytes.size());
  EXPECT_NE(bytes, original);
  Squash::Unscramble(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, original);

  std::vector<uint8_t> same(257, 0x5A);
  Squash::Scramble(same.data(), same.size());
  EXPECT_EQ(same[0], 0x5A);
  EXPECT_EQ(same[256], same[0]);
  // By these expected bytes, byte 0 is unchanged, byte 256 equals byte 0, and byte 1 becomes (0x5A
  // ^ 1) + 1 = 0x5C. The change therefore depends on the position modulo 256.
  EXPECT_EQ(same[1], uint8_t((0x5A ^ 1) + 1));
}

TEST(Squash, SizesNamesAndHeaderQueries) {
  EXPECT_EQ(Squash::GetMaxPackedSize(1000, 1), 1319u);
  EXPECT_EQ(Squash::GetMaxPackedSize(1000, 2), 1219u);
  EXPECT_EQ(Squash::GetMaxPackedSize(1000, 3), 0u);
  EXPECT_EQ(Squash::GetMaxPackedSize(0xFFFFFFFFu, 1), 0u);  // bound passes 32 bits
  // This type-1 bound still fits in 32 bits. 500 bytes more overflows it and returns 0, while type
  // 2's smaller bound for the same size still fits.
  EXPECT_EQ(Squash::GetMaxPackedSize(3579139000u, 1), 4294966919u);
  EXPECT_EQ(Squash::GetMaxPackedSize(3579139500u, 1), 0u);
  EXPECT_EQ(Squash::GetMaxPackedSize(3579139500u, 2), 3937053569u);

  EXPECT_STREQ(Squash::GetErrorName(0), "SQUASHERR_OK");
  EXPECT_STREQ(Squash::GetErrorName(5), "SQUASHERR_BADPACKTYPE");
  EXPECT_STREQ(Squash::GetErrorName(6), "SQUASHERR_BADPARAMS");
  // Codes outside 0 to 6 have no name.
  EXPECT_EQ(Squash::GetErrorName(7), nullptr);
  EXPECT_EQ(Squash::GetErrorName(-1), nullptr);

  auto chunk = pack(sampleText(100), 2);
  EXPECT_EQ(Squash::GetPackType(chunk.data(), chunk.size()), 2);
  EXPECT_EQ(Squash::GetUnpackedSize(chunk.data(), chunk.size()), 100u);
  // 18 bytes are one short of a header, so both queries fail.
  EXPECT_EQ(Squash::GetPackType(chunk.data(), 18), -1);
  EXPECT_EQ(Squash::GetUnpackedSize(chunk.data(), 18), 0u);
  chunk[5] = 4;
  EXPECT_EQ(Squash::GetPackType(chunk.data(), chunk.size()), -1);
  chunk[5] = 3;
  // GetPackType accepts 3 as a header value but not 4; a broken magic also gives -1.
  EXPECT_EQ(Squash::GetPackType(chunk.data(), chunk.size()), 3);
  chunk[1] = 'X';
  EXPECT_EQ(Squash::GetPackType(chunk.data(), chunk.size()), -1);
  EXPECT_EQ(Squash::GetUnpackedSize(chunk.data(), chunk.size()), 0u);
}

TEST(Squash, PrintHeaderWritesFourLines) {
  auto chunk = pack(sampleText(100), 1, 1);
  testing::internal::CaptureStdout();
  Squash::PrintHeader(chunk.data(), chunk.size());
  const std::string text = testing::internal::GetCapturedStdout();
  // packedSize is the chunk length less the 19 header bytes.
  EXPECT_EQ(text, "\nheader.packType     = 1\nheader.encryptType  = 1\nheader.packedSize   = " +
                      std::to_string(chunk.size() - 19) + "\nheader.unpackedSize = 100\n");
}

TEST(SquashLz, ExpandStopsAtTheEndOfItsInputAndAtItsLimit) {
  const auto input = sampleText(2000);
  auto chunk = pack(input, 1);
  const auto stream = payload(chunk);
  std::vector<uint8_t> out(input.size());
  // LzExpand works on the bare payload and returns the number of bytes written.
  EXPECT_EQ(Squash::LzExpand(out.data(), stream.data(), stream.size(), uint32_t(out.size())), 2000);
  // Input cut off before the end marker is reported as damaged. So is output that would pass the
  // limit, here 1999 of 2000 bytes.
  for (size_t cut : {size_t(0), size_t(1), stream.size() / 2, stream.size() - 1})
    EXPECT_EQ(Squash::LzExpand(out.data(), stream.data(), cut, uint32_t(out.size())),
              Squash::kLzDamaged)
        << cut;
  EXPECT_EQ(Squash::LzExpand(out.data(), stream.data(), stream.size(), 1999), Squash::kLzDamaged);
  // A reference into the window before any output reads zeros.
  const uint8_t fromStart[] = {0x03, 0x2F, 0x00, 0x00, 0x00};
  std::vector<uint8_t> zeros(17, 0xEE);
  // All 17 bytes come out zero, overwriting the 0xEE fill.
  EXPECT_EQ(Squash::LzExpand(zeros.data(), fromStart, sizeof fromStart, 17), 17);
  EXPECT_EQ(zeros, std::vector<uint8_t>(17, 0));
}

TEST(SquashLz, PresetDictionaryIsSharedByBothDirections) {
  const auto text = noise(4000, 12);  // nothing to find without the dictionary
  const auto plainChunk = pack(text, 1);
  // PresetWindow fills the window from text, and EnablePreset makes both Pack and Unpack start
  // from it. These are handle-less calls on Squash, so the setting holds for later calls until
  // DisablePreset.
  Squash::PresetWindow(text.data(), uint32_t(text.size()));
  Squash::EnablePreset();
  auto presetChunk = pack(text, 1);
  // With the text already in the window, the noise packs to under a quarter of its plain size.
  EXPECT_LT(presetChunk.size(), plainChunk.size() / 4);
  std::vector<uint8_t> out;
  auto copy = presetChunk;
  EXPECT_EQ(unpack(copy, out), Squash::SQUASHERR_OK);
  EXPECT_EQ(out, text);

  Squash::DisablePreset();
  copy = presetChunk;
  const int32_t result = unpack(copy, out);
  // Without the preset, the references point into a window that lacks the text, so the unpack
  // fails or gives other bytes.
  EXPECT_TRUE(result != Squash::SQUASHERR_OK || out != text);
}

TEST(SquashLz, ConcurrentCallsShareTheWindowSafely) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 20; ++round) {
        // Each thread and round packs a different length, and odd threads scramble, so no two
        // threads do identical work.
        const auto input = sampleText(3000 + t * 100 + round);
        auto chunk = pack(input, 1, int(t & 1));
        std::vector<uint8_t> out;
        if (unpack(chunk, out) != Squash::SQUASHERR_OK || out != input) ++failures;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(Squash, PythonReadsBothPackTypes) {
  TempFolder folder;
  const std::vector<std::vector<uint8_t>> inputs = {sampleText(30000), noise(5000, 4),
                                                    std::vector<uint8_t>(9000, 7)};
  int index = 0;
  for (const auto& input : inputs)
    for (int type : {1, 2})
      for (int scramble : {0, 1}) {
        const std::string name = folder / ("chunk" + std::to_string(index++));
        writeBytes(name + ".sqsh", pack(input, type, scramble));
        std::string output;
        // runPython returns the script's exit status and captures its output for the failure
        // message.
        ASSERT_EQ(runPython({peerScript("sqsh_decode.py"), name + ".sqsh", name + ".out"}, &output),
                  0)
            << output;
        EXPECT_EQ(readBytes(name + ".out"), input) << "type " << type << " scramble " << scramble;
      }
}

// Inputs that wrap the window twice, so the window's position 0 (the search
// tree's "no node" value) leaves the look-ahead twice: the packed bytes are exactly
// what an encoder written apart from the library makes. With these two, a tree that
// let node 0 take a parent lost a live subtree there and packed differently.
TEST(SquashLz, PacksLongInputsExactlyLikeAnIndependentEncoder) {
  TempFolder folder;
  const std::vector<std::vector<uint8_t>> inputs = {letterRuns(9000, 38, 16, 6),
                                                    letterRuns(9000, 69, 8, 4)};
  int index = 0;
  for (const auto& input : inputs) {
    const std::string name = folder / ("input" + std::to_string(index++));
    writeBytes(name, input);
    std::string output;
    ASSERT_EQ(runPython({peerScript("sqsh_lz_encode.py"), name, name + ".lz"}, &output), 0)
        << output;
    // The payload is compared byte for byte with the script's output, not only by a round trip.
    const std::vector<uint8_t> ours = payload(pack(input, 1));
    const std::vector<uint8_t> theirs = readBytes(name + ".lz");
    EXPECT_EQ(ours.size(), theirs.size()) << "input " << index;
    EXPECT_TRUE(ours == theirs) << "input " << index;
  }
}
