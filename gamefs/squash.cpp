/*
 * Packs one buffer into a SQSH chunk and back: a 19-byte little-endian header, written and parsed
 * by SquashHeader, followed by bytes packed with the library's LZ77 method or with zlib. Pack
 * packs into the space after the header, may scramble the packed bytes, then sums them and writes
 * the header last. Unpack and unpackInPieces check the header's sizes and the sum before they
 * unscramble and unpack. Every result is a small code whose name GetErrorName gives; the other
 * functions read single header fields, print them or bound the packed size.
 */
#include "gamefs/squash.h"

#include "platform/os/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Compared byte for byte, with no terminator, against the first four bytes of a chunk.
constexpr uint8_t kMagic[4] = {'S', 'Q', 'S', 'H'};

// Indexed by result code, so the order must follow the Result enum: entry 3 names
// SQUASHERR_BADUNPACKSIZE.
const char* const kErrorNames[] = {
    "SQUASHERR_OK",
    "SQUASHERR_BADHEADER",
    "SQUASHERR_BADCHECKSUM",
    "SQUASHERR_BADUNPACKSIZE",
    "SQUASHERR_BADUNPACKTYPE",
    "SQUASHERR_BADPACKTYPE",
    "SQUASHERR_BADPARAMS",
};

bool hasMethod(int packType) {
  return packType == Squash::kPackLz77 || packType == Squash::kPackZlib;
}

// Packed length of the method, or a negative value when it failed or the result
// would not fit into `room` bytes.
int64_t packWithMethod(uint8_t* out, uint32_t room, const uint8_t* in, uint32_t length,
                       int packType) {
  if (packType == Squash::kPackLz77) return Squash::LzCompress(out, room, in, length);
  // packed carries room in and the zlib length out; zlib's compress fails instead of writing past
  // room.
  uLongf packed = room;
  if (compress(out, &packed, in, length) != Z_OK) return -1;
  return int64_t(packed);
}

// Unpacked length of the method, or a negative value when it failed.
int64_t unpackWithMethod(uint8_t* out, uint32_t limit, const uint8_t* in, uint32_t length,
                         int packType) {
  if (packType == Squash::kPackLz77) return Squash::LzExpand(out, in, length, limit);
  uLongf produced = limit;
  // uncompress refuses a stream that is cut short or that would overrun the limit.
  if (uncompress(out, &produced, in, length) != Z_OK) return -1;
  return int64_t(produced);
}

// The fields after the magic; the caller has checked that kSize bytes are there.
void readFields(std::span<const uint8_t> chunk, SquashHeader& out) {
  // Offsets: magic 0 to 3, version 4, pack type 5, scramble flag 6, then packed size at 7,
  // unpacked size at 11 and checksum at 15, each four bytes little-endian, ending at 19.
  os::ByteReader reader(chunk.first(SquashHeader::kSize));
  reader.skip(4);
  out.version = reader.u8();
  out.packType = reader.u8();
  out.encryptType = reader.u8();
  out.packedSize = reader.u32le();
  out.unpackedSize = reader.u32le();
  out.checksum = reader.u32le();
}

}  // namespace

bool SquashHeader::Read(std::span<const uint8_t> chunk, SquashHeader& out) {
  if (chunk.size() < kSize || std::memcmp(chunk.data(), kMagic, 4) != 0) return false;
  readFields(chunk, out);
  return true;
}

// Built in a vector and then copied, so exactly kSize bytes reach out, which must have room for
// all 19.
void SquashHeader::Write(uint8_t out[kSize]) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(kSize);
  os::ByteWriter writer(bytes);
  writer.bytes(kMagic, 4);
  writer.u8(version);
  writer.u8(packType);
  writer.u8(encryptType);
  writer.u32le(packedSize);
  writer.u32le(unpackedSize);
  writer.u32le(checksum);
  std::memcpy(out, bytes.data(), kSize);
}

int32_t Squash::Pack(void* output, uint32_t* capacity, const void* input, uint32_t inputLength,
                     int packType, int scramble) {
  // The checks run in this order: null or empty arguments give 6, then an unknown type gives 4,
  // then a capacity below 19 gives 5.
  if (!output || !input || !capacity || inputLength == 0) return SQUASHERR_BADPARAMS;
  if (!hasMethod(packType)) return SQUASHERR_BADUNPACKTYPE;
  if (*capacity < SquashHeader::kSize) return SQUASHERR_BADPACKTYPE;

  uint8_t* const chunk = static_cast<uint8_t*>(output);
  uint8_t* const packed = chunk + SquashHeader::kSize;
  const uint32_t room = *capacity - uint32_t(SquashHeader::kSize);
  const int64_t packedLength =
      packWithMethod(packed, room, static_cast<const uint8_t*>(input), inputLength, packType);
  // Both a failed method and an overlong result give 5, and *capacity keeps its input value.
  if (packedLength < 0 || packedLength > room)
    return SQUASHERR_BADPACKTYPE;  // no header is written for a failed pack

  // Scrambling comes before the sum, so the checksum covers the bytes as stored, which is how
  // Unpack checks them before unscrambling.
  if (scramble) Scramble(packed, size_t(packedLength));
  SquashHeader header;
  header.packType = uint8_t(packType);
  header.encryptType = scramble ? 1 : 0;
  header.packedSize = uint32_t(packedLength);
  header.unpackedSize = inputLength;
  header.checksum = ByteSum(packed, size_t(packedLength));
  // The header fills the 19 bytes left free at the start; with 400 packed bytes, *capacity becomes
  // 419.
  header.Write(chunk);
  *capacity = uint32_t(SquashHeader::kSize + packedLength);
  return SQUASHERR_OK;
}

int32_t Squash::Unpack(void* output, size_t outputCapacity, void* chunk, size_t chunkLength) {
  SquashHeader header;
  if (!chunk || !SquashHeader::Read({static_cast<const uint8_t*>(chunk), chunkLength}, header))
    return SQUASHERR_BADHEADER;
  if (!hasMethod(header.packType)) return SQUASHERR_BADUNPACKTYPE;
  // Read has already ensured chunkLength is at least 19, so the subtraction cannot wrap; a header
  // claiming 500 packed bytes in a 300-byte chunk (281 available) gives 1.
  if (uint64_t(header.packedSize) > chunkLength - SquashHeader::kSize) return SQUASHERR_BADHEADER;

  uint8_t* const packed = static_cast<uint8_t*>(chunk) + SquashHeader::kSize;
  if (ByteSum(packed, header.packedSize) != header.checksum) return SQUASHERR_BADCHECKSUM;
  // Checked before unscrambling, so a refused chunk stays as it was.
  if (!output || header.unpackedSize > outputCapacity) return SQUASHERR_BADUNPACKSIZE;
  // The caller's chunk is changed in place, so it must be writable, and afterwards its bytes no
  // longer match the scramble flag it still carries.
  if (header.encryptType != 0) Unscramble(packed, header.packedSize);

  // The limit is the header's unpacked size, not outputCapacity, and any count other than exactly
  // that size gives 3.
  const int64_t produced = unpackWithMethod(static_cast<uint8_t*>(output), header.unpackedSize,
                                            packed, header.packedSize, header.packType);
  return produced == int64_t(header.unpackedSize) ? SQUASHERR_OK : SQUASHERR_BADUNPACKSIZE;
}

int32_t Squash::unpackInPieces(void* chunk, size_t chunkLength, std::span<uint8_t> piece,
                               const std::function<bool(std::span<const uint8_t>)>& take) {
  SquashHeader header;
  if (!chunk || !SquashHeader::Read({static_cast<const uint8_t*>(chunk), chunkLength}, header))
    return SQUASHERR_BADHEADER;
  if (header.packType != kPackZlib) return SQUASHERR_BADUNPACKTYPE;
  if (uint64_t(header.packedSize) > chunkLength - SquashHeader::kSize) return SQUASHERR_BADHEADER;
  // An empty piece could never receive output, so it is refused with 6.
  if (piece.empty()) return SQUASHERR_BADPARAMS;
  uint8_t* const packed = static_cast<uint8_t*>(chunk) + SquashHeader::kSize;
  if (ByteSum(packed, header.packedSize) != header.checksum) return SQUASHERR_BADCHECKSUM;
  if (header.encryptType != 0) Unscramble(packed, header.packedSize);

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return SQUASHERR_BADPARAMS;
  stream.next_in = packed;
  stream.avail_in = header.packedSize;
  uint64_t produced = 0;
  int32_t result = SQUASHERR_OK;
  for (int status = Z_OK; status != Z_STREAM_END;) {
    // Never more than the header promises: a stream that goes on is damaged.
    const uint64_t room = std::min<uint64_t>(piece.size(), header.unpackedSize - produced + 1);
    stream.next_out = piece.data();
    stream.avail_out = uInt(room);
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t filled = size_t(room - stream.avail_out);
    produced += filled;
    // The +1 in room lets inflate show one byte beyond the promise: with 10 promised and 10
    // produced, room is 1, and a byte written there makes produced 11, which gives 3. A Z_OK pass
    // that fills nothing is also treated as damaged.
    if ((status != Z_OK && status != Z_STREAM_END) || produced > header.unpackedSize ||
        (status == Z_OK && filled == 0)) {
      result = SQUASHERR_BADUNPACKSIZE;
      break;
    }
    // take sees each piece before the next inflate overwrites it, so it must copy anything it
    // keeps.
    if (filled > 0 && !take({piece.data(), filled})) {
      result = SQUASHERR_BADPARAMS;
      break;
    }
  }
  // Runs on every path after a successful init, including both breaks.
  inflateEnd(&stream);
  // A stream that ends before the promised size, for example 8 of 10 bytes, gives 3 here.
  if (result == SQUASHERR_OK && produced != header.unpackedSize) result = SQUASHERR_BADUNPACKSIZE;
  return result;
}

uint32_t Squash::GetMaxPackedSize(uint32_t length, int packType) {
  uint64_t bound;
  // Computed in 64 bits: 1000 bytes give 1319 for LZ77 and 1219 for zlib, header included; a
  // length of 4000000000 gives 0 for both.
  if (packType == kPackLz77)
    bound = uint64_t(length) * 120 / 100 + 119;
  else if (packType == kPackZlib)
    bound = uint64_t(length) * 110 / 100 + 119;
  else
    return 0;
  return bound > UINT32_MAX ? 0 : uint32_t(bound);
}

int32_t Squash::GetPackType(const void* chunk, size_t chunkLength) {
  SquashHeader header;
  if (!chunk || !SquashHeader::Read({static_cast<const uint8_t*>(chunk), chunkLength}, header))
    return -1;
  // Types 0 and 3 are returned even though no method here handles them; a type of 4 or more gives
  // -1, as a missing magic does.
  return header.packType < 4 ? header.packType : -1;
}

uint32_t Squash::GetUnpackedSize(const void* chunk, size_t chunkLength) {
  SquashHeader header;
  if (!chunk || !SquashHeader::Read({static_cast<const uint8_t*>(chunk), chunkLength}, header))
    return 0;
  return header.unpackedSize;
}

void Squash::PrintHeader(const void* chunk, size_t chunkLength) {
  if (!chunk || chunkLength < SquashHeader::kSize) return;
  // A diagnostic dump: the fields are printed whatever the magic says.
  SquashHeader header;
  readFields({static_cast<const uint8_t*>(chunk), chunkLength}, header);
  std::printf("\nheader.packType     = %d\n", int(header.packType));
  std::printf("header.encryptType  = %d\n", int(header.encryptType));
  std::printf("header.packedSize   = %ld\n", long(header.packedSize));
  std::printf("header.unpackedSize = %ld\n", long(header.unpackedSize));
}

const char* Squash::GetErrorName(int32_t code) {
  // Codes 0 to 6 give their names; negative codes and codes of 7 or more give null.
  if (code < 0 || code >= int32_t(std::size(kErrorNames))) return nullptr;
  return kErrorNames[code];
}

// XORs each byte with the low byte of its index, then adds that byte: 0x10 at position 3 becomes
// (0x10 ^ 3) + 3 = 0x16, and the key repeats every 256 bytes.
int32_t Squash::Scramble(void* bytes, size_t count) {
  uint8_t* b = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t k = uint8_t(i);
    b[i] = uint8_t((b[i] ^ k) + k);
  }
  return 0;
}

// Undoes Scramble by subtracting before the XOR: 0x16 at position 3 gives 0x13 ^ 3 = 0x10.
int32_t Squash::Unscramble(void* bytes, size_t count) {
  uint8_t* b = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t k = uint8_t(i);
    b[i] = uint8_t(uint8_t(b[i] - k) ^ k);
  }
  return 0;
}

// A plain byte sum that wraps at 32 bits; it takes over 16 million bytes of 0xFF to wrap.
uint32_t Squash::ByteSum(const void* bytes, size_t count) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += b[i];
  return sum;
}
