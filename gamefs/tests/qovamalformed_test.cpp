// Archives from other users can hold anything: every malformed one below is refused
// at open, or its entry read fails, without a crash or a large allocation.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/squash.h"
#include "gamefs/tests/qovatestfiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gamefstest;

namespace {

// Packs raw into a Squash chunk of the given type. The buffer is sized by GetMaxPackedSize.
// capacity goes in as that size and comes back as the length written, which the chunk is then
// trimmed to.
std::vector<uint8_t> chunkOf(const std::vector<uint8_t>& raw, int packType, int scramble = 1) {
  std::vector<uint8_t> chunk(Squash::GetMaxPackedSize(uint32_t(raw.size()), packType));
  uint32_t capacity = uint32_t(chunk.size());
  EXPECT_EQ(
      Squash::Pack(chunk.data(), &capacity, raw.data(), uint32_t(raw.size()), packType, scramble),
      0);
  chunk.resize(capacity);
  return chunk;
}

// Writes value little-endian at byte offset at. It works like RawArchive::Patch, but on any byte
// vector, such as a whole archive's header.
void setU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

// Node fields are name, folder array, folder count, file array and file count at +0 to +16. Entry
// fields are name, data offset, size, packed size, time and checksum at +0 to +20. Wrapping cases:
// 0x0AAAAAAB entries of 24 bytes come to 0x100000008, which wraps to 8. 0x0CCCCCCD nodes of 20
// bytes wrap to 4. The cycle case gives sub one child folder at offset 0, which is the root.
TEST(QovaMalformed, DirectoryDamageIsRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void(RawArchive&)> damage;
  };
  // Directory layout of the sample: root node 0, a.txt entry 20, sub node 44, b.txt entry 64.
  const Case cases[] = {
      {"name offset outside the table", [](RawArchive& a) { a.Patch(20, 1000); }},
      {"table without final NUL", [](RawArchive& a) { a.strings.back() = 'x'; }},
      {"empty table", [](RawArchive& a) { a.strings.clear(); }},
      {"file array past the block", [](RawArchive& a) { a.Patch(12, 80); }},
      {"file count past the block", [](RawArchive& a) { a.Patch(16, 2); }},
      {"file count wrapping 32 bits", [](RawArchive& a) { a.Patch(16, 0x0AAAAAAB); }},
      {"folder count wrapping 32 bits", [](RawArchive& a) { a.Patch(8, 0x0CCCCCCD); }},
      {"folder array past the block", [](RawArchive& a) { a.Patch(4, 0xFFFFFFF0); }},
      {"cycle back to the root", [](RawArchive& a) { a.Patch(44 + 4, 0), a.Patch(44 + 8, 1); }},
      {"entry shared by two folders", [](RawArchive& a) { a.Patch(44 + 12, 20); }},
      {"folder shared by two parents",
       [](RawArchive& a) {
         // sub gets a child folder record that is sub itself
         a.Patch(44 + 4, 44), a.Patch(44 + 8, 1);
       }},
      {"records overlapping", [](RawArchive& a) { a.Patch(12, 10); }},
      {"entry data past the end", [](RawArchive& a) { a.Patch(20 + 4, 0x7FFFFFF0); }},
      {"entry size past the end", [](RawArchive& a) { a.Patch(20 + 8, 0xFFFFFFFF); }},
      {"packed size 1", [](RawArchive& a) { a.Patch(20 + 12, 1); }},
      {"packed size 18", [](RawArchive& a) { a.Patch(20 + 12, 18); }},
      {"empty name", [](RawArchive& a) { a.Patch(20, 0); }},
      {"dot name", [](RawArchive& a) { a.Patch(44, a.AddString(".")); }},
      {"dot-dot name", [](RawArchive& a) { a.Patch(20, a.AddString("..")); }},
      {"backslash in name", [](RawArchive& a) { a.Patch(20, a.AddString("x\\y")); }},
      {"slash in name", [](RawArchive& a) { a.Patch(44, a.AddString("x/y")); }},
      {"empty directory", [](RawArchive& a) { a.directory.clear(); }},
      {"wrong version", [](RawArchive& a) { a.version = 0x00010000; }},
      {"short trailer", [](RawArchive& a) { a.trailer.pop_back(); }},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    // Every case starts from a fresh sample, so damage never builds up across cases. The same file
    // name is rewritten each time.
    RawArchive archive = sampleRawArchive();
    c.damage(archive);
    writeBytes(folder / "bad.qva", archive.Bytes());
    EXPECT_FALSE(openBundle(folder / "bad.qva")) << c.what;
  }
}

// Depth kQovaMaxDepth must still open and depth kQovaMaxDepth + 2 must not, so the limit is
// inclusive.
TEST(QovaMalformed, NestingBeyondTheLimitIsRefused) {
  TempFolder folder;
  for (int depth : {kQovaMaxDepth, kQovaMaxDepth + 2}) {
    RawArchive archive;
    // The empty string goes in first so that offset 0, the root's name, is the empty name.
    archive.AddString("");
    const uint32_t name = archive.AddString("d");
    // A chain of folders, each node followed by its one child.
    for (int level = 0; level <= depth; ++level) {
      const uint32_t at = uint32_t(archive.directory.size());
      // Each node is 20 bytes, so at + 20 is the next node, the one-folder child. The last node
      // has no folders, so depth d makes d + 1 nodes.
      archive.AddNode(level ? name : 0, level < depth ? at + 20 : 0, level < depth ? 1 : 0, 0, 0);
    }
    writeBytes(folder / "deep.qva", archive.Bytes());
    EXPECT_EQ(bool(openBundle(folder / "deep.qva")), depth <= kQovaMaxDepth) << depth;
  }
}

TEST(QovaMalformed, HeaderAndFileDamageIsRefused) {
  TempFolder folder;
  const auto good = sampleRawArchive().Bytes();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // In the header that RawArchive::Bytes writes, bytes 8, 12 and 20 hold the directory offset, the
  // directory size and the string-table size. For the sample, 60 bytes ends one byte into the
  // directory, which starts at 32 + 10 + 17 = 59.
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"too short", [](std::vector<uint8_t>& b) { b.resize(60); }},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"directory offset past the end", [](std::vector<uint8_t>& b) { setU32(b, 8, 0xFFFFFFF0); }},
      {"directory size past the end", [](std::vector<uint8_t>& b) { setU32(b, 12, 0x10000); }},
      {"string table past the end", [](std::vector<uint8_t>& b) { setU32(b, 20, 0xFFFFFFFF); }},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    writeBytes(folder / "bad.qva", bytes);
    EXPECT_FALSE(openBundle(folder / "bad.qva")) << c.what;
  }
  EXPECT_FALSE(openBundle(folder / "missing.qva"));
}

TEST(QovaMalformed, PackedTablesMustUnpackWithinBounds) {
  TempFolder folder;
  RawArchive packed = sampleRawArchive();
  // The directory packed with type 1 and the strings with type 2 must still open. This proves each
  // table is unpacked before it is parsed.
  packed.directory = chunkOf(packed.directory, 1);
  packed.strings = chunkOf(packed.strings, 2);
  writeBytes(folder / "packed.qva", packed.Bytes());
  EXPECT_TRUE(openBundle(folder / "packed.qva"));

  RawArchive damaged = packed;
  damaged.directory[25] ^= 0xFF;  // byte sum no longer matches
  writeBytes(folder / "bad.qva", damaged.Bytes());
  EXPECT_FALSE(openBundle(folder / "bad.qva"));

  RawArchive huge = packed;
  setU32(huge.directory, 11, 0xFFFFFFF0);  // claims 4 GB from a few bytes
  writeBytes(folder / "huge.qva", huge.Bytes());
  EXPECT_FALSE(openBundle(folder / "huge.qva"));

  RawArchive noMethod = packed;
  noMethod.strings[5] = 3;  // a chunk type without a method
  writeBytes(folder / "type3.qva", noMethod.Bytes());
  EXPECT_FALSE(openBundle(folder / "type3.qva"));
}

// The content is 200 'z' bytes, packed with type 1 and scramble 0. Each case builds a one-entry
// archive whose data sits at offset 32, with size as the declared unpacked length and packed size
// as the chunk length.
TEST(QovaMalformed, EntryChunksMustMatchTheEntry) {
  TempFolder folder;
  const auto content = bytesOf(std::string(200, 'z'));
  const auto chunk = chunkOf(content, 1, 0);
  struct Case {
    const char* what;
    uint32_t size;
    std::vector<uint8_t> data;
    bool readable;
  };
  auto otherType = chunk;
  // Byte 5 is the chunk type that the type-3 case above also changes.
  otherType[5] = 9;
  auto badSum = chunk;
  badSum[20] ^= 1;
  const Case cases[] = {
      {"matching chunk", 200, chunk, true},
      {"entry size differs from the chunk", 199, chunk, false},
      {"entry claims more than the chunk", 201, chunk, false},
      {"chunk of unknown type", 200, otherType, false},
      {"chunk with a bad byte sum", 200, badSum, false},
      {"not a chunk at all", 200, std::vector<uint8_t>(chunk.size(), 'q'), false},
  };
  for (const auto& c : cases) {
    RawArchive archive;
    archive.data = c.data;
    archive.AddString("");
    const uint32_t name = archive.AddString("f.bin");
    archive.AddNode(0, 0, 0, 20, 1);
    archive.AddEntry(name, 32, c.size, uint32_t(c.data.size()));
    writeBytes(folder / "entry.qva", archive.Bytes());
    auto bundle = openBundle(folder / "entry.qva");
    // Open must succeed even for the bad chunks, so these faults only show when the entry is read.
    ASSERT_TRUE(bundle) << c.what;
    std::unique_ptr<QovaFile> file(bundle->OpenFile("f.bin"));
    ASSERT_TRUE(file);
    // The buffer matches the declared size, so 199 and 201 ask for exactly what the entry claims.
    std::vector<uint8_t> out(c.size);
    const int32_t got = file->Read(out.data(), int32_t(out.size()));
    if (c.readable) {
      EXPECT_EQ(got, 200) << c.what;
      EXPECT_EQ(out, content);
    } else {
      // Read reports -1 for any chunk that does not match its entry, not a short count.
      EXPECT_EQ(got, -1) << c.what;
    }
  }
}
