/*
 * Round-trip tests for the qova archive format. Each test packs a sample tree with
 * QovaFileSystem::Pack and reopens the result as a bundle, or checks the raw bytes. They check
 * file contents, checksums and write times, the chunk packing of each pack type, deterministic
 * output, include lists, how failure cleans up, and reads through QovaFile. The lookup, find-data
 * and wildcard tests cover how names are matched. Several cases also check the header fields at
 * byte offsets 8 to 20 and the trailer at the end of the file.
 */
#include "gamefs/checksum.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/squash.h"
#include "gamefs/tests/qovatestfiles.h"
#include "platform/os/spawn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace gamefstest;

namespace {

// Groups a temporary folder with the source tree path and the output archive path inside it, so
// each test cleans up both when it ends.
struct PackedArchive {
  TempFolder folder;
  std::string tree = folder / "tree";
  std::string archive = folder / "out.qva";
};

// Reads a little-endian 32-bit value; the top byte is widened to uint32_t first so that shifting
// it by 24 cannot overflow a signed int.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

int64_t writeTimeOf(const std::string& path) {
  // Zero-initialised, so a failed stat call yields a write time of 0 instead of garbage.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mtime;
}

}  // namespace

class QovaRoundTrip : public testing::TestWithParam<int> {};

TEST_P(QovaRoundTrip, EveryFileReadsBackWithItsSizeTimeAndChecksum) {
  const int packType = GetParam();
  PackedArchive a;
  makeSampleTree(a.tree);
  std::vector<std::pair<int32_t, int64_t>> calls;
  // The progress lambda captures nothing, so it reaches this test's vector through a static
  // pointer that is set just before Pack runs.
  static std::vector<std::pair<int32_t, int64_t>>* seen;
  seen = &calls;
  ASSERT_EQ(QovaFileSystem::Pack(
                a.tree.c_str(), a.archive.c_str(),
                [](int32_t files, int64_t bytes) { seen->emplace_back(files, bytes); }, packType, 0,
                nullptr),
            1);
  // The sample tree has five files, so the last progress call reports 5 files and the running byte
  // total of all their contents.
  ASSERT_EQ(calls.size(), 6u);  // (0, 0) then one per file
  EXPECT_EQ(calls.front(), (std::pair<int32_t, int64_t>(0, 0)));
  EXPECT_EQ(calls.back().first, 5);
  int64_t total = 0;
  for (const auto& [path, content] : sampleFiles()) total += int64_t(content.size());
  EXPECT_EQ(calls.back().second, total);

  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  for (const auto& [path, content] : sampleFiles()) {
    std::vector<uint8_t> read;
    ASSERT_TRUE(readEntry(*bundle, path, read)) << path;
    EXPECT_EQ(read, content) << path;
    const QovaEntry* entry = bundle->FindEntry(path.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->checksum, Checksum::Compute(content.data(), content.size()));
    std::string native = a.tree + "/" + path;
    // Archive paths use backslashes; they are turned into slashes to stat the source file on the
    // host.
    std::replace(native.begin(), native.end(), '\\', '/');
    // The entry holds the source file's modification time cut to 32 bits, since no pack time is
    // set in this test.
    EXPECT_EQ(entry->writeTime, uint32_t(writeTimeOf(native)));
  }
  // The empty folder is recorded.
  std::vector<RefString> files, folders;
  // The empty folder has no children, but it still shows up as one of the two root folders and
  // sorts before "maps".
  bundle->FindFiles("empty\\*", files, folders);
  EXPECT_TRUE(files.empty() && folders.empty());
  bundle->FindFiles("*", files, folders);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_STREQ(folders[0], "empty");

  const QovaEntry* text = bundle->FindEntry("readme.txt");
  const QovaEntry* noiseEntry = bundle->FindEntry("noise.bin");
  const auto bytes = readBytes(a.archive);
  // Header words: offset 8 is the directory position and 12 its size, 16 the string table position
  // and 20 its size.
  const uint32_t directoryAt = u32At(bytes, 8), stringsAt = u32At(bytes, 16);
  // With pack type 0 nothing is squashed, so text entries store a packed size of 0 and GetPackType
  // reports -1 for both tables; other types must shrink the text and tag both the chunk and the
  // directory with that type.
  if (packType == 0) {
    EXPECT_EQ(text->packedSize, 0u);
    EXPECT_EQ(Squash::GetPackType(&bytes[directoryAt], u32At(bytes, 12)), -1);
    EXPECT_EQ(Squash::GetPackType(&bytes[stringsAt], u32At(bytes, 20)), -1);
  } else {
    EXPECT_GT(text->packedSize, 0u);
    EXPECT_LT(text->packedSize, text->size);
    EXPECT_EQ(Squash::GetPackType(&bytes[text->dataOffset], text->packedSize), packType);
    EXPECT_EQ(Squash::GetPackType(&bytes[directoryAt], u32At(bytes, 12)), packType);
  }
  // Random bytes are kept uncompressed under every pack type, marked by a packed size of 0.
  EXPECT_EQ(noiseEntry->packedSize, 0u);  // does not shrink: stored raw
  EXPECT_EQ(bundle->FindEntry("zero.txt")->size, 0u);
}

INSTANTIATE_TEST_SUITE_P(PackTypes, QovaRoundTrip, testing::Values(0, 1, 2));

// An independent Python reader must list each file as path, size and SHA-256 in sorted order; the
// expected lines are built from the sample contents with Python's hashlib.
TEST(QovaPack, PythonReadsEveryChunkOfPackedArchives) {
  for (int packType : {0, 1, 2}) {
    PackedArchive a;
    makeSampleTree(a.tree);
    ASSERT_EQ(
        QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, packType, 0, nullptr), 1);
    std::string listing;
    ASSERT_EQ(runPython({peerScript("qova_list.py"), a.archive}, &listing), 0) << listing;
    std::vector<std::string> expected;
    for (const auto& [path, content] : sampleFiles()) {
      std::string hashOutput;
      writeBytes(a.folder / "content.bin", content);
      ASSERT_EQ(
          runPython({"-c",
                     "import "
                     "hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                     a.folder / "content.bin"},
                    &hashOutput),
          0);
      // Drops the newline that print adds after the hex digest.
      hashOutput.pop_back();
      expected.push_back(path + " " + std::to_string(content.size()) + " " + hashOutput);
    }
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& line : expected) joined += line + "\n";
    EXPECT_EQ(listing, joined) << "pack type " << packType;
  }
}

TEST(QovaPack, SameTreeGivesTheSameBytes) {
  PackedArchive a;
  makeSampleTree(a.tree);
  const std::string second = a.folder / "second.qva";
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 2, 0, nullptr), 1);
  // A trailing backslash on the source folder must not change any byte of the output.
  ASSERT_EQ(QovaFileSystem::Pack((a.tree + "\\").c_str(), second.c_str(), nullptr, 2, 0, nullptr),
            1);
  EXPECT_EQ(readBytes(a.archive), readBytes(second));
}

TEST(QovaPack, PackTimeStandsForEveryFileTimeAndTheTrailerYear) {
  PackedArchive a;
  makeSampleTree(a.tree);
  const std::string second = a.folder / "second.qva";
  const int64_t packTime = 962409600;  // 2000-07-01 00:00:00 UTC
  // A fixed pack time replaces every file's own time and the trailer year, so a later timestamp
  // change cannot alter the output.
  QovaFileSystem::SetPackTime(packTime);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 2, 0, nullptr), 1);
  // A file touched between the two packs changes nothing.
  const timeval longAgo[2] = {{86400, 0}, {86400, 0}};
  ASSERT_EQ(::utimes((a.tree + "/readme.txt").c_str(), longAgo), 0);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), second.c_str(), nullptr, 2, 0, nullptr), 1);
  const std::vector<uint8_t> bytes = readBytes(a.archive);
  EXPECT_EQ(bytes, readBytes(second));
  // The four bytes from 26 to 22 before the end are the trailer's year digits, taken from the pack
  // time.
  EXPECT_EQ(std::string(bytes.end() - 26, bytes.end() - 22), "2000");
  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->FindEntry("maps\\level1.tdf")->writeTime, uint32_t(packTime));

  // Zero turns the fixed pack time off, so entries take each file's own modification time again;
  // later tests rely on this reset.
  QovaFileSystem::SetPackTime(0);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), second.c_str(), nullptr, 2, 0, nullptr), 1);
  bundle = openBundle(second);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->FindEntry("maps\\level1.tdf")->writeTime,
            uint32_t(writeTimeOf(a.tree + "/maps/level1.tdf")));
}

TEST(QovaPack, IncludeListKeepsOnlyNamedFilesButEveryFolder) {
  PackedArchive a;
  makeSampleTree(a.tree);
  // Include entries are full backslash paths in mixed case and still match, so names are compared
  // without regard to case.
  const std::string wanted[] = {a.tree + "\\README.TXT", a.tree + "\\maps\\deep\\er\\x.txt"};
  const char* list[] = {wanted[0].c_str(), wanted[1].c_str()};
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 1, 2, list), 1);
  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  EXPECT_NE(bundle->FindEntry("readme.txt"), nullptr);
  EXPECT_NE(bundle->FindEntry("maps\\deep\\er\\x.txt"), nullptr);
  EXPECT_EQ(bundle->FindEntry("noise.bin"), nullptr);
  EXPECT_EQ(bundle->FindEntry("maps\\level1.tdf"), nullptr);
  // Only readme.txt stays in the root, but both folders are kept even though "empty" and most of
  // "maps" are not listed.
  EXPECT_EQ(bundle->Root().files.size(), 1u);
  EXPECT_EQ(bundle->Root().folders.size(), 2u);
}

TEST(QovaPack, FailureLeavesNoArchiveAndKeepsTheOldOne) {
  PackedArchive a;
  makeSampleTree(a.tree);
  // Each failing Pack returns 0: an output folder that does not exist, a source folder that does
  // not exist, pack type 3, and a write that goes past the size limit.
  EXPECT_EQ(QovaFileSystem::Pack(a.tree.c_str(), (a.folder / "no/such/dir/x.qva").c_str(), nullptr,
                                 1, 0, nullptr),
            0);
  EXPECT_FALSE(std::filesystem::exists(a.folder / "no"));

  writeBytes(a.archive, bytesOf("previous archive"));
  EXPECT_EQ(QovaFileSystem::Pack((a.folder / "missing-folder").c_str(), a.archive.c_str(), nullptr,
                                 1, 0, nullptr),
            0);
  EXPECT_EQ(readBytes(a.archive), bytesOf("previous archive"));
  EXPECT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 3, 0, nullptr), 0);
  {
    // Caps the process file size so that the uncompressed archive cannot be written in full; the
    // limit applies only inside this block.
    FileSizeLimit limit(2000);  // the archive cannot be written to its end
    EXPECT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 0, 0, nullptr), 0);
    // errno must still hold the failed write's EFBIG after Pack deletes its partial output.
    EXPECT_EQ(errno, EFBIG) << "the failing write's reason, past the clean-up";
  }
  EXPECT_EQ(readBytes(a.archive), bytesOf("previous archive"));
  // No temporary file with ".packing." in its name may stay in the folder after a failed pack.
  for (const auto& item : std::filesystem::directory_iterator(a.folder.path()))
    EXPECT_EQ(item.path().string().find(".packing."), std::string::npos) << item.path();
}

TEST(QovaBundleFile, PiecewiseReadsSeekAndTell) {
  PackedArchive a;
  makeSampleTree(a.tree);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 1, 0, nullptr), 1);
  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  const auto expected = sampleFiles()[0].second;
  // Opening by mixed case gives back the name exactly as it was asked for.
  std::unique_ptr<QovaFile> file(bundle->OpenFile("README.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetBundle(), bundle.get());
  EXPECT_STREQ(file->GetName(), "README.txt");
  std::vector<uint8_t> pieces;
  uint8_t byte;
  while (file->Read(&byte, 1) == 1) pieces.push_back(byte);
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(file->Read(&byte, 1), 0);

  // After reading to the end, Seek to a negative or past-end target still returns 0, and Tell
  // keeps reporting the file size.
  for (int32_t target : {-1, -7, int32_t(expected.size()) + 1, INT32_MAX}) {
    EXPECT_EQ(file->Seek(target), 0);
    EXPECT_EQ(file->Tell(), int32_t(expected.size()));
  }
  EXPECT_EQ(file->Seek(10), 0);
  uint8_t four[4];
  EXPECT_EQ(file->Read(four, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(four, four + 4),
            std::vector<uint8_t>(expected.begin() + 10, expected.begin() + 14));
  // Files opened from a bundle are read-only, so Write returns -1.
  EXPECT_EQ(file->Write(four, 4), -1);
}

// Lookups ignore case but accept only backslash separators. A folder path is not an entry, a path
// under an unknown folder finds nothing, and a 300-character name returns null.
TEST(QovaBundle, LookupIsCaseInsensitiveAndBackslashOnly) {
  PackedArchive a;
  makeSampleTree(a.tree);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 2, 0, nullptr), 1);
  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  EXPECT_NE(bundle->FindEntry("MAPS\\Level1.TDF"), nullptr);
  EXPECT_EQ(bundle->FindEntry("maps/level1.tdf"), nullptr);
  EXPECT_EQ(bundle->FindEntry("maps\\"), nullptr);
  EXPECT_EQ(bundle->FindEntry("nothing\\level1.tdf"), nullptr);
  EXPECT_EQ(bundle->OpenFile("missing.txt"), nullptr);
  EXPECT_EQ(bundle->FindEntry(std::string(300, 'a').c_str()), nullptr);
}

// Records are keyed by their lowercased name, and folders and files are sorted together by name,
// so "Upper.TXT" comes back as "upper.txt".
TEST(QovaBundle, CollectFindDataMakesSortedLowerCaseRecords) {
  PackedArchive a;
  makeSampleTree(a.tree);
  writeBytes(a.tree + "/Upper.TXT", bytesOf("u"));
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 0, 0, nullptr), 1);
  auto bundle = openBundle(a.archive);
  ASSERT_TRUE(bundle);
  QovaFindList list;
  bundle->CollectFindData("*.*", list);
  std::vector<std::string> names;
  for (const auto& [key, record] : list) {
    names.push_back(record.name);
    EXPECT_STREQ(key, record.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "maps", "noise.bin", "readme.txt",
                                             "upper.txt", "zero.txt"}));
  // The folder "empty" gets attrib 0x11 and the file noise.bin gets 0x01; neither stores a time,
  // so both report -1.
  EXPECT_EQ(list[0].second.attrib, 0x11u);
  EXPECT_EQ(list[0].second.timeWrite, -1);
  EXPECT_EQ(list[2].second.attrib, 0x01u);
  EXPECT_EQ(list[2].second.size, 3000u);
  EXPECT_EQ(list[2].second.timeCreate, -1);

  QovaFindList nested;
  bundle->CollectFindData("maps\\*.tdf", nested);
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_STREQ(nested[0].second.name, "level1.tdf");
  // Collecting into a list that already holds a record of the same name replaces that record.
  bundle->CollectFindData("maps\\*.tdf", nested);  // same name again: replaced, not added
  EXPECT_EQ(nested.size(), 1u);
  QovaFindList none;
  bundle->CollectFindData("nowhere\\*", none);
  EXPECT_TRUE(none.empty());
}

TEST(QovaBundle, EntriesReopenTheMountedFileOnly) {
  PackedArchive a;
  makeSampleTree(a.tree);
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), a.archive.c_str(), nullptr, 2, 0, nullptr), 1);
  // With false the bundle reopens the archive by path for each entry; with true (as later in this
  // test) it keeps the file open.
  auto bundle = openBundle(a.archive, false);
  ASSERT_TRUE(bundle);
  std::vector<uint8_t> read;
  EXPECT_TRUE(readEntry(*bundle, "readme.txt", read));

  // Another archive put in its place after mounting is not read through it.
  const std::string other = a.folder / "other.qva";
  ASSERT_EQ(QovaFileSystem::Pack(a.tree.c_str(), other.c_str(), nullptr, 0, 0, nullptr), 1);
  // The new archive renamed over the mounted path is packed differently, and reads through the old
  // bundle then fail.
  std::filesystem::rename(other, a.archive);
  EXPECT_FALSE(readEntry(*bundle, "readme.txt", read));

  // A relative path is fixed when mounting: a later change of the current folder
  // does not change the file that entries reopen.
  const auto startFolder = std::filesystem::current_path();
  // The bundle is mounted from a relative name and the current folder then moves to "/"; the read
  // still works because the full path was fixed when mounting.
  std::filesystem::current_path(a.folder.path());
  auto relative = openBundle("out.qva", false);
  std::filesystem::current_path("/");
  ASSERT_TRUE(relative);
  EXPECT_TRUE(readEntry(*relative, "readme.txt", read));
  std::filesystem::current_path(startFolder);

  auto kept = openBundle(a.archive, true);
  ASSERT_TRUE(kept);
  std::filesystem::remove(a.archive);  // an open file stays readable
  EXPECT_TRUE(readEntry(*kept, "readme.txt", read));
}

// Only the four year characters of the trailer may be anything; changing a later character makes
// the open fail.
TEST(QovaBundle, TrailerYearIsFreeTheRestIsNot) {
  TempFolder folder;
  auto archive = sampleRawArchive();
  archive.trailer = "Copyright ab-Z Vendrak Entertainment";
  writeBytes(folder / "year.qva", archive.Bytes());
  EXPECT_TRUE(openBundle(folder / "year.qva"));
  archive.trailer = "Copyright 2026 Vendrak Entertainmenu";
  writeBytes(folder / "other.qva", archive.Bytes());
  EXPECT_FALSE(openBundle(folder / "other.qva"));
}

TEST(QovaBundle, RawSampleArchiveOpens) {
  TempFolder folder;
  writeBytes(folder / "ok.qva", sampleRawArchive().Bytes());
  auto bundle = openBundle(folder / "ok.qva");
  ASSERT_TRUE(bundle);
  std::vector<uint8_t> read;
  ASSERT_TRUE(readEntry(*bundle, "sub\\b.txt", read));
  EXPECT_EQ(read, bytesOf("world"));
  // An archive built directly from raw bytes opens and reads, but the bundle reports it as not
  // verified.
  EXPECT_FALSE(bundle->IsVerified());
}

// Matching ignores case. "*" matches any run, including an empty one, and "?" matches exactly one
// character. An empty pattern matches only an empty name.
TEST(QovaFileSystem, MatchWildcardTable) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"UNIT.TDF", "*.tdf", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"", "*", true},
      {"ab", "ab*", true},
      {"ab", "ab**", true},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"Level1.TDF", "l*1.*", true},
      {"aaa", "*a*a*a", true},
      {"aa", "*a*a*a", false},
      {"x.y.z", "*.z", true},
      {"x", "", false},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QovaFileSystem::MatchWildcard(c.name, c.pattern), c.matches)
        << c.name << " ~ " << c.pattern;
  // Long patterns of stars stay linear.
  const std::string stars(5000, '*');
  // 5000 stars before a final "a", matched against 5000 letters, must finish without backtracking
  // through every star.
  EXPECT_TRUE(QovaFileSystem::MatchWildcard(std::string(5000, 'a').c_str(), (stars + "a").c_str()));
}
