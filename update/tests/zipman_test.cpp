// The zip manager over archives made by real peers (Info-ZIP's zip, Python's
// zipfile) and over hand-built hostile archives.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "testsupport/ziptestsupport.h"
#include "update/nyraerrors.h"
#include "update/tests/heapusage.h"
#include "update/zipman/filemanager.h"
#include "update/zipman/nyrazipentrystream.h"
#include "update/zipman/ziparchive.h"

using namespace ziptest;

namespace {

// Reads until the reader returns zero or less; the buffer holds one byte more than the declared
// size, so an entry that yields extra data comes back longer, and a negative size counts as zero.
std::vector<uint8_t> readAll(ZipEntryReader& reader) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(reader.size(), 0)) + 1);
  int done = 0, n;
  while ((n = reader.read(out.data() + done, static_cast<int>(out.size()) - done)) > 0) done += n;
  // Drops the unused tail, so the result is exactly what was read.
  out.resize(static_cast<size_t>(done));
  return out;
}

// Seed 11 makes every call give the same bytes for one size; about one byte in seven is arbitrary
// and the rest are 'a' to 'd', so deflate shrinks the data without it being trivial.
std::vector<uint8_t> randomBytes(size_t size) {
  std::mt19937 rng(11);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);
  return out;
}

// Every regular file below a folder, by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> tree(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  // A folder that was never created counts as empty instead of making the directory iterator
  // throw.
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = readBytes(e.path());
  return files;
}

// Every file name reachable through the folder listings, as "a/b/c/f.txt".
void walkListings(const FileManager& m, const std::string& folder, std::set<std::string>& out) {
  // Files of this folder come first; the same list is then reused for its subfolders, each walked
  // with the joined prefix, so an archive without folder entries still yields every deep file.
  StringList names;
  m.list(names, folder.c_str(), "*");
  // The root is passed as an empty string, which must not add a leading slash.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  for (const std::string& name : names.items()) out.insert(prefix + name);
  m.listFolders(names, folder.c_str());
  for (const std::string& sub : names.items()) walkListings(m, prefix + sub, out);
}

// Each test gets a source tree of five files under m_root/src: one three folders deep, text whose
// last line has no feed, a name without a dot, an empty file and 200000 bytes of patterned data;
// archive names given to m_manager are relative to m_root.
class ZipManager : public ScratchFolder {
 protected:
  void SetUp() override {
    m_source = m_root / "src";
    writeBytes(m_source / "a/b/c/f.txt", bytesOf("deep file\n"));
    writeBytes(m_source / "top.txt", bytesOf("first line\nsecond line\nno feed"));
    writeBytes(m_source / "README", bytesOf("no dot, never extracted\n"));
    writeBytes(m_source / "empty.dat", {});
    writeBytes(m_source / "data/maps/x.bin", randomBytes(200000));
    fs::create_directories(m_root / "out");
    m_manager.setBaseFolder(m_root.string().c_str());
  }

  // A zip made by Info-ZIP from the source folder with the given options.
  fs::path infoZip(const std::string& name, const std::string& options) {
    // Running zip inside the source folder keeps entry names relative, such as a/b/c/f.txt; EXPECT
    // is used rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_EQ(run("cd '" + m_source.string() + "' && zip -q -r " + options + " '" +
                  (m_root / name).string() + "' ."),
              0);
    return m_root / name;
  }

  // Python's zipfile writes only files, never folder entries, sorted within each folder and
  // compressed with the given constant such as ZIP_STORED.
  fs::path pythonZip(const std::string& name, const std::string& compression) {
    const std::string script =
        "import os, sys, zipfile\n"
        "src, dst = sys.argv[1], sys.argv[2]\n"
        "with zipfile.ZipFile(dst, 'w', zipfile." +
        compression +
        ") as z:\n"
        "    for d, _, fs in os.walk(src):\n"
        "        for f in sorted(fs):\n"
        "            p = os.path.join(d, f)\n"
        "            z.write(p, os.path.relpath(p, src))\n";
    writeBytes(m_root / "make.py", bytesOf(script));
    EXPECT_EQ(run(std::string(python()) + " '" + (m_root / "make.py").string() + "' '" +
                  m_source.string() + "' '" + (m_root / name).string() + "'"),
              0);
    return m_root / name;
  }

  fs::path m_source;
  FileManager m_manager;
};

TEST_F(ZipManager, PeerArchivesListReadAndExtractLikeThePeers) {
  // The five peers differ in method, stored or deflated, and in folder entries: zip -D and zipfile
  // write none.
  struct Maker {
    const char* label;
    fs::path archive;
  };
  const Maker makers[] = {
      {"zip -0", infoZip("stored.zip", "-0")},
      {"zip -9", infoZip("best.zip", "-9")},
      {"zip -D", infoZip("nodirs.zip", "-D")},
      {"zipfile deflated", pythonZip("pydeflated.zip", "ZIP_DEFLATED")},
      {"zipfile stored", pythonZip("pystored.zip", "ZIP_STORED")},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.label);
    FileManager m;
    m.setBaseFolder(m_root.string().c_str());
    ASSERT_TRUE(m.mount(maker.archive.filename().c_str()));

    // Every file the peer lists reads back as its source bytes.
    std::istringstream names(commandOutput("unzip -Z1 '" + maker.archive.string() + "'"));
    std::string name;
    std::set<std::string> peerFiles;
    int files = 0;
    while (std::getline(names, name)) {
      // Names ending in a slash are folder entries, which have no bytes to compare.
      if (name.back() == '/') continue;
      peerFiles.insert(name);
      std::unique_ptr<ZipEntryReader> reader = m.open(name.c_str(), true);
      ASSERT_NE(reader, nullptr) << name;
      EXPECT_EQ(readAll(*reader), readBytes(m_source / name)) << name;
      ++files;
    }
    // All five source files, README included, are entries; only extraction skips README.
    EXPECT_EQ(files, 5);
    std::set<std::string> listed;
    walkListings(m, "", listed);
    // The listings show the same files whether or not the archive holds folder entries.
    EXPECT_EQ(listed, peerFiles);

    StringList list;
    // Backslashes in a folder argument work like slashes.
    m.list(list, "a\\b\\c", "*");
    EXPECT_EQ(list.items(), std::vector<std::string>{"f.txt"});
    m.listFolders(list, "");
    EXPECT_EQ(std::set<std::string>(list.items().begin(), list.items().end()),
              (std::set<std::string>{"a", "data"}));
    m.listFolders(list, "a/b");
    EXPECT_EQ(list.items(), std::vector<std::string>{"c"});

    // Extraction gives what the peer's own unzip gives, less the name without a dot.
    const fs::path mine = m_root / "out" / maker.archive.stem();
    const fs::path theirs = m_root / "peer" / maker.archive.stem();
    m.setBaseFolder(mine.string().c_str());
    fs::create_directories(mine);
    // On failure the error number is printed to show the cause.
    ASSERT_TRUE(m.extractAll(nullptr, nullptr)) << nyraErrorNumber();
    fs::create_directories(theirs);
    ASSERT_EQ(run("unzip -q -o '" + maker.archive.string() + "' -d '" + theirs.string() + "'"), 0);
    // The manager does not extract a name without a dot, so README is removed from the peer's
    // output before the trees are compared.
    fs::remove(theirs / "README");
    EXPECT_EQ(tree(mine), tree(theirs));
    // Four of the five files are written: all but README.
    EXPECT_EQ(m.extracted(), 4);
  }
}

TEST_F(ZipManager, PeerArchivesTheReaderCannotServeAreRefusedOrNotOpened) {
  // An archive made with a password is refused at mount.
  EXPECT_FALSE(m_manager.mount(infoZip("secret.zip", "-P secret").filename().c_str()));
  // Zip reading standard input writes one entry named -, the data-descriptor case checked below.
  ASSERT_EQ(run("cd '" + m_source.string() + "' && cat top.txt | zip -q '" +
                (m_root / "streamed.zip").string() + "' -"),
            0);
  EXPECT_FALSE(m_manager.mount("streamed.zip")) << "data descriptors are refused";
  // Failed mounts leave no archive and no entries behind.
  EXPECT_EQ(m_manager.archiveCount(), 0);
  EXPECT_EQ(m_manager.entryTotal(), 0u);

  // A bzip2 archive mounts, since its headers are sound, but its entries cannot be opened.
  ASSERT_TRUE(m_manager.mount(infoZip("bzip.zip", "-Z bzip2").filename().c_str()));
  // Confirms the peer really used BZip2, so the null below comes from the method itself.
  ASSERT_NE(commandOutput("unzip -v '" + (m_root / "bzip.zip").string() + "'").find("BZip2"),
            std::string::npos);
  EXPECT_EQ(m_manager.open("data/maps/x.bin", true), nullptr);
}

TEST_F(ZipManager, HostileHeadersRefuseTheArchive) {
  struct Case {
    const char* label;
    ZipBuilder::Entry entry;
  };
  // Each case starts from one valid entry, x.txt with 17 bytes of data, and changes one header
  // field.
  auto entry = [](auto change) {
    ZipBuilder::Entry e;
    e.name = "x.txt";
    e.data = bytesOf("hello hello hello");
    change(e);
    return e;
  };
  const Case cases[] = {
      {"encrypted", entry([](auto& e) { e.flags = 1; })},
      {"data descriptor", entry([](auto& e) { e.flags = 8; })},
      {"empty name", entry([](auto& e) { e.name.clear(); })},
      {"stored sizes differ", entry([](auto& e) {
         // Stored data of 17 bytes with a declared size of 5: the two sizes of a stored entry must
         // agree.
         e.method = 0;
         e.uncompressedSizeField = 5;
       })},
      {"size above 2^31-1", entry([](auto& e) { e.uncompressedSizeField = 0x80000000LL; })},
      {"compressed size past the end", entry([](auto& e) { e.compressedSizeField = 0x7FFFFFFF; })},
      {"name longer than 499 characters",
       entry([](auto& e) { e.name = std::string(250, 'a') + std::string(250, '/'); })},
  };
  // Each bad entry is written twice, alone and after a good entry, so every header is checked and
  // not only the first.
  for (const Case& c : cases) {
    ZipBuilder builder;
    builder.add(c.entry);  // first entry
    builder.writeTo(m_root / "first.zip");
    ZipBuilder later;
    later.add("ok.txt", "fine");
    later.add(c.entry);  // after a good one
    later.writeTo(m_root / "later.zip");
    // The good entry before it does not save the archive: one bad header refuses the whole mount.
    EXPECT_FALSE(m_manager.mount("first.zip")) << c.label;
    EXPECT_FALSE(m_manager.mount("later.zip")) << c.label;
  }
  // 249 letters and 250 slashes make 499 characters, one below the refused case, and that archive
  // mounts.
  ZipBuilder longest;
  longest.add(std::string(249, 'a') + std::string(250, '/'), "");
  longest.writeTo(m_root / "longest.zip");
  EXPECT_TRUE(m_manager.mount("longest.zip")) << "a name of 499 characters";
  // Unmounting it leaves the manager empty, so the count at the end covers only cut.zip.
  m_manager.unmount(0);

  ZipBuilder none;
  none.writeTo(m_root / "none.zip");
  EXPECT_FALSE(m_manager.mount("none.zip")) << "no entries";

  ZipBuilder good;
  good.add("ok.txt", "fine");
  std::vector<uint8_t> bytes = good.finish();
  bytes.resize(bytes.size() - 30);  // central directory cut short: still starts with its signature
  writeBytes(m_root / "cut.zip", bytes);
  EXPECT_TRUE(m_manager.mount("cut.zip"));
  // 40 bytes are the 30-byte local header, the 6-byte name ok.txt and the 4 data bytes, so nothing
  // follows the entry.
  bytes.resize(40);  // no central directory at all
  writeBytes(m_root / "nocentral.zip", bytes);
  EXPECT_FALSE(m_manager.mount("nocentral.zip"));
  // A file that does not exist fails like a damaged one.
  EXPECT_FALSE(m_manager.mount("missing.zip"));
  // Of all the mounts above, only cut.zip succeeded and is still mounted.
  EXPECT_EQ(m_manager.archiveCount(), 1);
}

TEST_F(ZipManager, DataBeyondFourGigabytesIsRefused) {
  // A sparse archive of two stored entries of 2^31-1 bytes each: the third header
  // starts past 2^32, where the 32-bit data offset of the index cannot reach.
  auto header = [](const std::string& name, uint32_t size) {
    // A 30-byte local header: signature, version 20, twelve zero bytes for flags, method (stored),
    // time, date and CRC, the size twice in little-endian order, the name length in one byte plus
    // a zero byte, and zero extra length.
    std::vector<uint8_t> h = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int copy = 0; copy < 2; ++copy)
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(size >> (8 * i)));
    h.push_back(static_cast<uint8_t>(name.size()));
    h.push_back(0);
    h.push_back(0);
    h.push_back(0);
    h.insert(h.end(), name.begin(), name.end());
    return h;
  };
  const uint32_t big = 0x7FFFFFFF;
  // Seeking past the end before writing leaves gaps that read back as zeros.
  std::fstream out(m_root / "huge.zip", std::ios::binary | std::ios::out | std::ios::trunc);
  uint64_t position = 0;
  auto put = [&](const std::vector<uint8_t>& bytes) {
    out.seekp(static_cast<std::streamoff>(position));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  };
  for (const char* name : {"a.bin", "b.bin"}) {
    const std::vector<uint8_t> h = header(name, big);
    put(h);
    // With 35-byte headers, b starts at 2147483682 and c at 4294967364, which is 68 bytes past
    // 2^32.
    position += h.size() + big;
  }
  const std::vector<uint8_t> last = header("c.bin", 1);
  put(last);
  position += last.size() + 1;
  // A central directory signature followed by 26 zero bytes closes the archive.
  put({0x50, 0x4B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  out.close();
  // Without a file this large the refusal below would not reach the 32-bit limit.
  ASSERT_GT(fs::file_size(m_root / "huge.zip"), uint64_t{1} << 32);
  EXPECT_FALSE(m_manager.mount("huge.zip"));

  // The same two large entries without the third are fine.
  fs::resize_file(m_root / "huge.zip", 2 * (35 + uint64_t{big}));
  // Opening for input as well as output keeps the file from being truncated, and ate puts the new
  // central directory at its end.
  std::fstream central(m_root / "huge.zip",
                       std::ios::binary | std::ios::out | std::ios::in | std::ios::ate);
  central.write("PK\x01\x02", 4);
  for (int i = 0; i < 26; ++i) central.put(0);
  central.close();
  ASSERT_TRUE(m_manager.mount("huge.zip"));
  std::unique_ptr<ZipEntryReader> b = m_manager.open("b.bin", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size(), INT32_MAX);
  // Seeking to the last of b's 2147483647 bytes, a read of four returns one byte, a zero from the
  // unwritten gap.
  EXPECT_TRUE(b->seek(INT32_MAX - 1));
  char byte = 1;
  EXPECT_EQ(b->read(&byte, 4), 1);
  EXPECT_EQ(byte, 0);
}

TEST_F(ZipManager, LookupsIgnoreCaseAndSeparatorsAndPreferTheLastMounted) {
  ZipBuilder older, newer;
  older.add("data/maps/x.bin", "older");
  older.add("only/older.txt", "o");
  // The newer archive spells the same name with other case and backslashes.
  newer.add("Data\\Maps\\X.bin", "newer");
  older.writeTo(m_root / "older.zip");
  newer.writeTo(m_root / "newer.zip");
  ASSERT_TRUE(m_manager.mount("older.zip"));
  ASSERT_TRUE(m_manager.mount("newer.zip"));
  // Three entries in all, two from older.zip and one from newer.zip, although two of them share a
  // name.
  EXPECT_EQ(m_manager.entryTotal(), 3u);

  // With archivesOnly false a loose file under the base folder can also answer; (none) stands for
  // a failed open.
  auto text = [&](const char* name, bool archivesOnly) {
    std::unique_ptr<ZipEntryReader> r = m_manager.open(name, archivesOnly);
    if (!r) return std::string("(none)");
    const std::vector<uint8_t> b = readAll(*r);
    return std::string(b.begin(), b.end());
  };
  // For a name both archives hold, the one mounted last wins.
  EXPECT_EQ(text("DATA/Maps\\x.BIN", true), "newer");
  EXPECT_EQ(text("only\\OLDER.TXT", true), "o");
  EXPECT_EQ(text("nothing.txt", false), "(none)");
  // A loose copy under m_root is preferred when loose files are allowed and ignored when only
  // archives are searched.
  writeBytes(m_root / "data/maps/x.bin", bytesOf("loose"));
  EXPECT_EQ(text("data\\maps\\x.bin", false), "loose");
  EXPECT_EQ(text("data\\maps\\x.bin", true), "newer");

  // findArchive compares titles, ignoring folder, extension and case, and gives the mount index or
  // -1.
  EXPECT_EQ(m_manager.findArchive("C:\\elsewhere\\OLDER.mmz"), 0);
  EXPECT_EQ(m_manager.findArchive("newer"), 1);
  EXPECT_EQ(m_manager.findArchive("other.zip"), -1);
  // An index with no archive changes nothing; removing index 0 moves newer.zip down to 0 and drops
  // older.zip's two entries.
  m_manager.unmount(5);
  m_manager.unmount(0);
  EXPECT_EQ(m_manager.archiveCount(), 1);
  EXPECT_EQ(m_manager.findArchive("newer.zip"), 0);
  EXPECT_EQ(m_manager.entryTotal(), 1u);
  EXPECT_EQ(text("only/older.txt", true), "(none)");
}

TEST_F(ZipManager, FiftyArchivesAtMost) {
  ZipBuilder b;
  b.add("x.txt", "x");
  b.writeTo(m_root / "x.zip");
  // The same archive may be mounted again; each mount takes its own slot.
  for (int i = 0; i < FileManager::kMaxArchives; ++i) ASSERT_TRUE(m_manager.mount("x.zip")) << i;
  // The 51st mount is refused and the count stays at kMaxArchives, 50.
  EXPECT_FALSE(m_manager.mount("x.zip"));
  EXPECT_EQ(m_manager.archiveCount(), 50);
}

TEST_F(ZipManager, ReadersOfStoredAndDeflatedEntriesSeekAndReadLines) {
  // Method 0 is stored and 8 is deflate, so both kinds of reader pass the same checks.
  for (const uint16_t method : {uint16_t{0}, uint16_t{8}}) {
    SCOPED_TRACE(method);
    ZipBuilder b;
    b.add("t.txt", "one\ntwo\nlast", method);
    b.add("e.txt", "", method);
    b.writeTo(m_root / "t.zip");
    FileManager m;
    m.setBaseFolder(m_root.string().c_str());
    ASSERT_TRUE(m.mount("t.zip"));
    std::unique_ptr<ZipEntryReader> r = m.open("t.txt", true);
    ASSERT_NE(r, nullptr);
    char line[16];
    // readLine keeps the feed, and tell then reports the four bytes consumed.
    ASSERT_TRUE(r->readLine(line, sizeof line));
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(r->tell(), 4);
    ASSERT_TRUE(r->readLine(line, sizeof line));
    EXPECT_STREQ(line, "two\n");
    ASSERT_TRUE(r->readLine(line, sizeof line));  // the last byte of a line without a feed
    EXPECT_STREQ(line, "last");
    // At the end of the data readLine returns false.
    EXPECT_FALSE(r->readLine(line, sizeof line));
    // Seeking exactly to the size is allowed, one byte further is not.
    EXPECT_TRUE(r->seek(r->size()));
    EXPECT_FALSE(r->seek(r->size() + 1));
    EXPECT_TRUE(r->seek(4));
    char two[3];
    EXPECT_EQ(r->read(two, 3), 3);
    EXPECT_EQ(std::string(two, 3), "two");
    r->rewind();
    EXPECT_EQ(r->tell(), 0);
    // Entry readers are read-only: write reports zero bytes.
    EXPECT_EQ(r->write("x", 1), 0);
    EXPECT_EQ(r->time(), 1735732800);  // 2025-01-01 12:00:00 as written, no zone
    std::unique_ptr<ZipEntryReader> e = m.open("e.txt", true);
    ASSERT_NE(e, nullptr);
    // An empty entry accepts a seek to 0 and reads nothing.
    EXPECT_TRUE(e->seek(0));
    EXPECT_EQ(e->read(two, 3), 0);
    // openReaders counts the readers alive on the archive; destroying r drops it from two to one.
    EXPECT_EQ(m.archive(0)->openReaders(), 2);
    r.reset();
    EXPECT_EQ(m.archive(0)->openReaders(), 1);
  }
}

TEST_F(ZipManager, ExtractionCountsReportsAndCanBeStopped) {
  ZipBuilder b;
  b.add("empty.txt", "");
  b.add("a/b/c/f.txt", "deep");
  b.add("README", "no dot");
  b.writeTo(m_root / "e.zip");
  ASSERT_TRUE(m_manager.mount("e.zip"));
  m_manager.setBaseFolder((m_root / "out").string().c_str());

  std::vector<std::string> reported;
  // The callback gets the entry name, the count written so far and the entry total, and returns
  // true to go on.
  auto record = [](const char* name, int extracted, int total, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(
        std::string(name) + " " + std::to_string(extracted) + "/" + std::to_string(total));
    return true;
  };
  ASSERT_TRUE(m_manager.extractAll(record, &reported));
  // README counts in the total of 3 but is skipped without a report; names are reported with
  // backslashes.
  EXPECT_EQ(reported, (std::vector<std::string>{"empty.txt 1/3", "a\\b\\c\\f.txt 2/3"}));
  // The empty entry becomes an empty file, and folders are created for the deep one.
  EXPECT_EQ(tree(m_root / "out"), (std::map<std::string, std::vector<uint8_t>>{
                                      {"empty.txt", {}}, {"a/b/c/f.txt", bytesOf("deep")}}));

  // File times are the entry's DOS time taken as local time.
  struct stat st;
  ASSERT_EQ(stat((m_root / "out/a/b/c/f.txt").c_str(), &st), 0);
  // tm_year counts from 1900 and a zero tm_mon is the first month; tm_isdst -1 lets mktime decide
  // daylight saving for that local time.
  struct tm local = {};
  local.tm_year = 125;
  local.tm_mday = 1;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  EXPECT_EQ(st.st_mtime, mktime(&local));

  // A callback that always says stop halts after the first file: extractAll fails, yet the error
  // number preset to 5 is reset to 0, since stopping is not an error, and one file counts as
  // extracted.
  auto stop = [](const char*, int, int, void*) { return false; };
  setNyraErrorNumber(5);
  EXPECT_FALSE(m_manager.extractAll(stop, nullptr));
  EXPECT_EQ(nyraErrorNumber(), 0);
  EXPECT_EQ(m_manager.extracted(), 1);
}

TEST_F(ZipManager, AShortReadFailsWithIllegalSequenceAndLeavesNoFile) {
  ZipBuilder::Entry e;
  e.name = "big.txt";
  e.data = randomBytes(100000);
  e.uncompressedSizeField = 100001;  // the stream ends one byte early
  ZipBuilder b;
  b.add(e);
  b.writeTo(m_root / "short.zip");
  ASSERT_TRUE(m_manager.mount("short.zip"));
  m_manager.setBaseFolder((m_root / "out").string().c_str());
  // The stream that ends early is reported as kIllegalSequence.
  EXPECT_FALSE(m_manager.extractAll(nullptr, nullptr));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kIllegalSequence);
  EXPECT_FALSE(fs::exists(m_root / "out/big.txt"));
}

TEST_F(ZipManager, NamesLeavingTheBaseFolderAreNeverWritten) {
  // Parent steps with either separator, an absolute path and a drive letter; two of them aim at
  // the sentinel folder beside out.
  const char* hostile[] = {"../evil.txt",
                           "a/../../x",
                           "/abs/x",
                           "C:\\x",
                           "a\\..\\..\\x",
                           "../sentinel/planted.txt",
                           "ok/../../sentinel/x.txt"};
  // sentinel lies next to out, where an escaping write would land.
  fs::create_directories(m_root / "sentinel");
  writeBytes(m_root / "sentinel/keep.txt", bytesOf("keep"));
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    ZipBuilder b;
    b.add("fine.txt", "fine");
    // fine.txt comes first, yet nothing at all is extracted from such an archive.
    b.add(name, "evil");
    b.writeTo(m_root / "hostile.zip");
    FileManager m;
    m.setBaseFolder((m_root / "out").string().c_str());
    // The archive is mounted from the parent of out, with a backslash as separator.
    ASSERT_TRUE(m.mount("..\\hostile.zip"));
    // Cleared first so that kInvalid can only come from this extraction.
    setNyraErrorNumber(0);
    EXPECT_FALSE(m.extractAll(nullptr, nullptr));
    EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
    EXPECT_TRUE(tree(m_root / "out").empty());
    EXPECT_EQ(tree(m_root / "sentinel"),
              (std::map<std::string, std::vector<uint8_t>>{{"keep.txt", bytesOf("keep")}}));
    EXPECT_FALSE(fs::exists(m_root / "evil.txt"));
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

TEST_F(ZipManager, OutputPathsLongerThan499CharactersAreRefused) {
  // The base ends in a backslash, which counts toward the 499 characters.
  const std::string base = (m_root / "out").string() + "\\";
  std::string folder = "d";
  while (base.size() + folder.size() + 2 + 6 <= 499) folder += "/d";
  // The folder grows two characters at a time until base and folder together pass 491, leaving one
  // or two letters in fits so that base plus fits is exactly 499.
  const std::string fits =
      folder + "/" + std::string(499 - base.size() - folder.size() - 5, 'a') + ".txt";
  ASSERT_EQ(base.size() + fits.size(), 499u);
  ZipBuilder b;
  b.add(fits, "fits");
  // With base plus folder at least 492, base plus this name is at least 501, past the limit.
  b.add(folder + "/dd/x.txt", "long");
  b.writeTo(m_root / "long.zip");
  ASSERT_TRUE(m_manager.mount("long.zip"));
  m_manager.setBaseFolder(base.c_str());
  setNyraErrorNumber(0);
  EXPECT_FALSE(m_manager.extractAll(nullptr, nullptr));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  // The 499-character path is written and the longer one refused with kInvalid, so exactly one
  // file lands.
  EXPECT_EQ(m_manager.extracted(), 1);
  const std::map<std::string, std::vector<uint8_t>> files = tree(m_root / "out");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, bytesOf("fits"));
}

TEST_F(ZipManager, ALinkInsideTheBaseFolderDoesNotLeadWritesOutside) {
  fs::create_directories(m_root / "sentinel");
  fs::create_directories(m_root / "out");
  // out/link points at sentinel, a sibling of out, so writing link/planted.txt through the link
  // would land in sentinel.
  fs::create_directory_symlink(m_root / "sentinel", m_root / "out/link");
  ZipBuilder b;
  b.add("link/planted.txt", "evil");
  b.writeTo(m_root / "l.zip");
  ASSERT_TRUE(m_manager.mount("l.zip"));
  m_manager.setBaseFolder((m_root / "out").string().c_str());
  EXPECT_FALSE(m_manager.extractAll(nullptr, nullptr));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  // Extraction fails with kInvalid and the link's target stays empty.
  EXPECT_TRUE(fs::is_empty(m_root / "sentinel"));
}

TEST_F(ZipManager, EntryStreamFollowsTheLibraryStreamRules) {
  ZipBuilder b;
  b.add("meta/pack.mmm", "<?metamap version = \"1\" ?>\n");
  b.writeTo(m_root / "pack.mmz");
  writeBytes(m_root / "loose.txt", bytesOf("loose files are not entries"));
  // The stream looks entries up through its own FileManager, whose base folder is m_root.
  NyraZipEntryStream stream;
  stream.fileManager().setBaseFolder(m_root.string().c_str());
  ASSERT_TRUE(stream.fileManager().mount("pack.mmz"));

  // Before any open, close fails with kBadHandle, read fails and the size is 0.
  EXPECT_EQ(stream.close(), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kBadHandle);
  char buffer[64];
  EXPECT_EQ(stream.read(buffer, 4), -1);
  EXPECT_EQ(stream.size(), 0);
  // A loose file is not served even though it exists; only entries open.
  EXPECT_FALSE(stream.open("loose.txt", NyraStream::kReadExisting));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNoEntry);

  ASSERT_TRUE(stream.open("META\\PACK.MMM", NyraStream::kReadExisting));
  EXPECT_TRUE(stream.isOpen());
  // A second open on an open stream is refused with kAccess.
  EXPECT_FALSE(stream.open("meta/pack.mmm", NyraStream::kReadExisting));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kAccess);
  // 27 is the length of the metamap line, its feed included.
  EXPECT_EQ(stream.size(), 27);
  EXPECT_EQ(stream.read(buffer, 5), 5);
  EXPECT_EQ(stream.tell(), 5);
  // A seek from the current position returns the new position: 5 + 3 = 8.
  EXPECT_EQ(stream.seek(3, NyraStream::kFromCurrent), 8);
  // Seeking from the end is refused with kInvalid, even with offset 0.
  EXPECT_EQ(stream.seek(0, NyraStream::kFromEnd), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  // Positions above the size fail; the size itself is allowed, and reading there gives 0.
  EXPECT_EQ(stream.seek(28, NyraStream::kFromStart), -1);
  EXPECT_EQ(stream.seek(27, NyraStream::kFromStart), 27);
  EXPECT_EQ(stream.read(buffer, 5), 0);
  EXPECT_EQ(stream.write("x", 1), 0);
  EXPECT_EQ(stream.close(), 0);
  EXPECT_FALSE(stream.isOpen());
}

// Hostile archives of growing size whose names nest deep with distinct
// folders: mounting holds about the names themselves, and the folder index
// a listing builds keeps each folder once, never a copy of its whole prefix.
TEST_F(ZipManager, MemoryStaysProportionalToTheArchiveForDeepDistinctNames) {
  // Names are chains of random 30-letter or 1-letter folders, drawn with a fixed seed.
  struct Shape {
    const char* label;
    size_t componentLength;  // each folder level's name
  };
  std::mt19937 rng(5);
  auto component = [&](size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += char('a' + rng() % 26);
    return text;
  };
  for (const Shape shape : {Shape{"long folder names", 30}, Shape{"one-letter folders", 1}}) {
    for (const int entries : {400, 1600, 4000}) {
      ZipBuilder builder;
      for (int i = 0; i < entries; ++i) {
        // Distinct from the first level on, as deep as a name may go.
        std::string name = "r" + std::to_string(i);
        while (name.size() + shape.componentLength + 8 < 499)
          name += "/" + component(shape.componentLength);
        builder.add(name + "/f.txt", "", 0);
      }
      builder.writeTo(m_root / "deep.zip");
      const double size = double(fs::file_size(m_root / "deep.zip"));
      // heapInUse is sampled before the manager exists, so both differences include everything it
      // builds.
      const size_t before = heapInUse();
      FileManager m;
      m.setBaseFolder(m_root.string().c_str());
      ASSERT_TRUE(m.mount("deep.zip"));
      const double mounted = double(heapInUse() - before);
      StringList names;
      m.listFolders(names, "");
      // Every name starts with a distinct r folder, so the root lists one folder per entry.
      EXPECT_EQ(names.count(), uint32_t(entries));
      const double listed = double(heapInUse() - before);
      // Mounting must take under twice the archive's size and listing under sixteen times it, at
      // each of the three archive sizes.
      EXPECT_LT(mounted, 2 * size) << shape.label << ", " << entries << " entries";
      EXPECT_LT(listed, 16 * size) << shape.label << ", " << entries << " entries";
    }
  }
}

TEST_F(ZipManager, DamagedArchivesFailCleanly) {
  // Random damage to a real archive: mounting, reading and extracting may fail
  // but must stay inside their buffers and below the base folder.
  const std::vector<uint8_t> good = readBytes(infoZip("good.zip", "-9"));
  // A fixed seed repeats the same 300 damages on every run.
  std::mt19937 rng(23);
  m_manager.setBaseFolder(m_root.string().c_str());
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    // Round r overwrites 1 + r % 4 random bytes.
    for (int k = 0; k < 1 + round % 4; ++k)
      bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    writeBytes(m_root / "damaged.zip", bytes);
    FileManager m;
    m.setBaseFolder(m_root.string().c_str());
    // Archives the damage makes unmountable are skipped.
    if (!m.mount("damaged.zip")) continue;
    std::set<std::string> names;
    walkListings(m, "", names);
    // Every name reachable through the listings is opened and read to its end.
    for (const std::string& name : names)
      if (std::unique_ptr<ZipEntryReader> r = m.open(name.c_str(), true)) readAll(*r);
    const fs::path out = m_root / "out" / std::to_string(round);
    fs::create_directories(out);
    // Each round extracts into its own folder below out.
    m.setBaseFolder(out.string().c_str());
    m.extractAll(nullptr, nullptr);
  }
  // Only the count of source files is checked here, not their bytes.
  EXPECT_EQ(tree(m_root / "src").size(), 5u)
      << "the source files beside the output stay as they were";
}

}  // namespace
