#pragma once
// SQSH chunks: one buffer packed into a self-describing chunk (a 19-byte header and
// the packed bytes), with the library's own LZ77 method (pack type 1) or zlib (pack
// type 2), optionally passed through a keyless byte scramble.
//
// Chunks come from archives and map packages made by other people, so every reader
// here is told how many bytes it may look at and how many it may write.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

struct SquashHeader {
  static constexpr size_t kSize = 19;
  static constexpr uint8_t kVersion = 2;

  uint8_t version = kVersion;
  uint8_t packType = 0;
  uint8_t encryptType = 0;
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t checksum = 0;

  // False when fewer than kSize bytes are given or the magic is not "SQSH".
  static bool Read(std::span<const uint8_t> chunk, SquashHeader& out);
  void Write(uint8_t out[kSize]) const;
};

class Squash {
 public:
  enum Result : int32_t {
    SQUASHERR_OK = 0,
    SQUASHERR_BADHEADER = 1,
    SQUASHERR_BADCHECKSUM = 2,
    SQUASHERR_BADUNPACKSIZE = 3,
    SQUASHERR_BADUNPACKTYPE = 4,
    SQUASHERR_BADPACKTYPE = 5,
    SQUASHERR_BADPARAMS = 6,
  };
  static constexpr int kPackLz77 = 1;
  static constexpr int kPackZlib = 2;

  // Packs input into output. capacity: in, the bytes available at output; out, the
  // header plus packed length. 5 as soon as the chunk would not fit; pack types
  // other than 1 and 2 give 4.
  static int32_t Pack(void* output, uint32_t* capacity, const void* input, uint32_t inputLength,
                      int packType, int scramble);
  // Unpacks a chunk of chunkLength bytes into output (outputCapacity bytes). A
  // scrambled chunk is unscrambled in place. A header that claims more packed
  // bytes than the chunk holds gives 1; more unpacked bytes than the output holds
  // gives 3.
  static int32_t Unpack(void* output, size_t outputCapacity, void* chunk, size_t chunkLength);
  // Unpacks a zlib chunk as Unpack does, a piece at a time: each run of output goes
  // into `piece` and is handed to `take`, which may stop the unpacking by returning
  // false (the result is then 6). A chunk of the LZ77 method gives 4: that method has
  // no incremental form. The pieces reach the chunk's unpacked size exactly, or the
  // result says why not.
  static int32_t unpackInPieces(void* chunk, size_t chunkLength, std::span<uint8_t> piece,
                                const std::function<bool(std::span<const uint8_t>)>& take);

  // Room for header and packed bytes in the worst case; 0 for other pack types or
  // when the bound does not fit in 32 bits.
  static uint32_t GetMaxPackedSize(uint32_t length, int packType);
  // The chunk's pack type when it is a SQSH chunk with a type below 4, else -1.
  static int32_t GetPackType(const void* chunk, size_t chunkLength);
  // The chunk's unpacked size when it is a SQSH chunk, else 0.
  static uint32_t GetUnpackedSize(const void* chunk, size_t chunkLength);
  static void PrintHeader(const void* chunk, size_t chunkLength);
  static const char* GetErrorName(int32_t code);

  static int32_t Scramble(void* bytes, size_t count);
  static int32_t Unscramble(void* bytes, size_t count);
  static uint32_t ByteSum(const void* bytes, size_t count);

  // LZ77 method. LzCompress returns the bytes written, kLzNoMemory when its working
  // storage cannot be allocated, kLzOutputFull as soon as the output would pass
  // outputCapacity. LzExpand returns the bytes written, or kLzDamaged when the
  // stream ends without its end marker or would produce more than outputLimit.
  static constexpr int32_t kLzNoMemory = -1;
  static constexpr int32_t kLzOutputFull = -2;
  static constexpr int32_t kLzDamaged = -2;
  static int32_t LzCompress(uint8_t* output, uint32_t outputCapacity, const uint8_t* input,
                            uint32_t inputLength);
  static int32_t LzExpand(uint8_t* output, const uint8_t* stream, size_t streamLength,
                          uint32_t outputLimit);

  // Preset dictionary for the LZ77 method: both directions must agree on it, and
  // it is set up before any packing or unpacking starts.
  static int32_t PresetWindow(const void* dictionary, uint32_t length);
  static int32_t EnablePreset();
  static int32_t DisablePreset();
};
