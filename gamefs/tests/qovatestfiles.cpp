/*
 * Implements the test builders. The sample tree is written to disk, and the openBundle/readEntry
 * helpers wrap QovaBundle. FileSizeLimit caps file growth while it lives. RawArchive serializes
 * archives field by field: AddString, AddNode and AddEntry append little-endian records and return
 * their offsets for later records to point at. Patch edits those records in place. Bytes computes
 * every header offset from the current sizes, so edits made before it is called appear in its
 * output.
 */
#include "gamefs/tests/qovatestfiles.h"

#include "gamefs/qovafile.h"

#include <csignal>
#include <filesystem>

namespace gamefstest {

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Turns archive-style backslash paths into slash paths for the host file system.
std::string nativeOf(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> sampleFiles() {
  std::string text;
  // 400 repeated CRLF blocks give a long, repetitive text.
  for (int i = 0; i < 400; ++i)
    text += "[UNIT" + std::to_string(i % 7) + "]\r\n{\r\n\tName=Tank;\r\n\tSpeed=1.5;\r\n}\r\n";
  return {
      {"readme.txt", bytesOf(text)},
      {"noise.bin", noise(3000, 17)},
      {"zero.txt", {}},
      {"maps\\level1.tdf", bytesOf(text.substr(0, 900))},
      {"maps\\deep\\er\\x.txt", bytesOf("x")},
  };
}

void makeSampleTree(const std::string& root) {
  // Made explicitly, because no sample file lies inside empty and nothing else would create it.
  std::filesystem::create_directories(root + "/empty");
  for (const auto& [path, content] : sampleFiles()) {
    const std::string native = root + "/" + nativeOf(path);
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    writeBytes(native, content);
  }
}

std::unique_ptr<QovaBundle> openBundle(const std::string& path, bool keepOpen,
                                       const char* keyFile) {
  auto bundle = std::make_unique<QovaBundle>();
  if (!bundle->Open(path.c_str(), keepOpen, keyFile)) return nullptr;
  return bundle;
}

bool readEntry(QovaBundle& bundle, const std::string& path, std::vector<uint8_t>& out) {
  std::unique_ptr<QovaFile> file(bundle.OpenFile(path.c_str()));
  if (!file) return false;
  out.assign(size_t(file->GetLength()), 0);
  // An empty entry has no buffer to hand over, so it is read with a null pointer and length 0,
  // which must return 0.
  if (out.empty()) return file->Read(nullptr, 0) == 0;
  return file->Read(out.data(), int32_t(out.size())) == int32_t(out.size());
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  // The old limit and handler are saved for the destructor. SIGXFSZ is ignored so that going past
  // the cap makes the write fail instead of ending the process.
  getrlimit(RLIMIT_FSIZE, &m_previous);
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = m_previous;
  // Only the soft limit changes, and the hard limit is kept, so the destructor can raise it again.
  limit.rlim_cur = rlim_t(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &m_previous);
  std::signal(SIGXFSZ, m_previousHandler);
}

// The returned offset is where the text starts. A NUL is always appended, so "" takes one byte.
uint32_t RawArchive::AddString(const std::string& text) {
  const uint32_t offset = uint32_t(strings.size());
  strings.insert(strings.end(), text.begin(), text.end());
  strings.push_back(0);
  return offset;
}

uint32_t RawArchive::AddNode(uint32_t name, uint32_t folderArray, uint32_t folderCount,
                             uint32_t fileArray, uint32_t fileCount) {
  const uint32_t offset = uint32_t(directory.size());
  // Five fields, so each node is 20 bytes.
  for (uint32_t v : {name, folderArray, folderCount, fileArray, fileCount}) putU32(directory, v);
  return offset;
}

uint32_t RawArchive::AddEntry(uint32_t name, uint32_t dataOffset, uint32_t size,
                              uint32_t packedSize, uint32_t writeTime, uint32_t checksum) {
  const uint32_t offset = uint32_t(directory.size());
  // Six fields, so each entry is 24 bytes.
  for (uint32_t v : {name, dataOffset, size, packedSize, writeTime, checksum}) putU32(directory, v);
  return offset;
}

void RawArchive::Patch(uint32_t offset, uint32_t value) {
  // Nothing checks the bounds: offset + 3 must lie inside directory.
  for (int i = 0; i < 4; ++i) directory[offset + i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> RawArchive::Bytes() const {
  std::vector<uint8_t> out{'Q', 'O', 'V', 'A'};
  // Data starts right after the 32-byte header, followed by strings, then the directory. For the
  // sample: 10 data bytes put the strings at 42, and 17 string bytes put the directory at 59.
  const uint32_t stringsAt = uint32_t(32 + data.size());
  const uint32_t directoryAt = uint32_t(stringsAt + strings.size());
  // Header after the magic: version, directory offset and size, strings offset and size, the value
  // 32 (the data start) and 0 at bytes 28 to 31.
  for (uint32_t v : {version, directoryAt, uint32_t(directory.size()), stringsAt,
                     uint32_t(strings.size()), 32u, 0u})
    putU32(out, v);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), strings.begin(), strings.end());
  out.insert(out.end(), directory.begin(), directory.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

RawArchive sampleRawArchive() {
  RawArchive archive;
  archive.data = bytesOf("helloworld");
  const uint32_t root = archive.AddString("");
  const uint32_t a = archive.AddString("a.txt");
  const uint32_t sub = archive.AddString("sub");
  const uint32_t b = archive.AddString("b.txt");
  // root node at 0, its file array at 20, its folder array at 44, sub's file at 64
  archive.AddNode(root, 44, 1, 20, 1);
  // a.txt covers data bytes 32 to 36 ("hello") and b.txt covers 37 to 41 ("world"), with packed
  // size 0.
  archive.AddEntry(a, 32, 5, 0);
  archive.AddNode(sub, 0, 0, 64, 1);
  archive.AddEntry(b, 37, 5, 0);
  return archive;
}

}  // namespace gamefstest
