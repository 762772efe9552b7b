#pragma once
// Helpers of the zip manager tests and the whole update runs: a scratch folder, running the peer
// programs (Info-ZIP, Python's zipfile), and a builder of archives with exactly the header fields a
// test needs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/inflatetestdata.h"
#include "testsupport/tempfolder.h"

namespace ziptest {

namespace fs = std::filesystem;

using testsupport::bytesOf;
using testsupport::commandOutput;
using testsupport::readBytes;
using testsupport::writeBytes;

// Runs a command line of the test's own making in the shell; its exit status.
inline int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline const char* python() {
  return "/usr/bin/python3";
}

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  testsupport::TempFolder m_scratch;
  fs::path m_root = m_scratch.folder();
};

// Builds a zip archive field by field. Each entry gets a local header and its
// data; finish() adds the central directory and its end record.
class ZipBuilder {
 public:
  struct Entry {
    std::string name;
    std::vector<uint8_t> data;  // uncompressed
    uint16_t method = 8;
    uint16_t flags = 0;
    uint16_t dosTime = 0x6000;  // 12:00:00
    uint16_t dosDate = 0x5A21;  // 2025-01-01
    // Header fields that differ from the truth, for hostile archives.
    int64_t compressedSizeField = -1;
    int64_t uncompressedSizeField = -1;
  };

  void add(const Entry& entry) {
    std::vector<uint8_t> stored = entry.data;
    if (entry.method == 8) stored = inflatetest::deflateRaw(entry.data, 6);
    const uint32_t compressed = entry.compressedSizeField >= 0 ? uint32_t(entry.compressedSizeField)
                                                               : uint32_t(stored.size());
    const uint32_t size = entry.uncompressedSizeField >= 0 ? uint32_t(entry.uncompressedSizeField)
                                                           : uint32_t(entry.data.size());
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, entry.data.data(), uInt(entry.data.size())));
    const uint32_t offset = uint32_t(m_bytes.size());
    // The fields from the flags to the name length stand alike in both headers.
    auto sharedFields = [&](std::vector<uint8_t>& out) {
      u16(out, entry.flags);
      u16(out, entry.method);
      u16(out, entry.dosTime);
      u16(out, entry.dosDate);
      u32(out, crc);
      u32(out, compressed);
      u32(out, size);
      u16(out, uint16_t(entry.name.size()));
    };
    u32(m_bytes, 0x04034B50);
    u16(m_bytes, 20);  // version needed
    sharedFields(m_bytes);
    u16(m_bytes, 0);  // extra
    m_bytes.insert(m_bytes.end(), entry.name.begin(), entry.name.end());
    m_bytes.insert(m_bytes.end(), stored.begin(), stored.end());

    u32(m_central, 0x02014B50);
    u16(m_central, 20);  // version made by
    u16(m_central, 20);  // version needed
    sharedFields(m_central);
    for (int i = 0; i < 4; ++i) u16(m_central, 0);  // extra, comment, disk, internal attributes
    u32(m_central, 0);                              // external attributes
    u32(m_central, offset);
    m_central.insert(m_central.end(), entry.name.begin(), entry.name.end());
    ++m_count;
  }

  void add(const std::string& name, const std::string& text, uint16_t method = 8) {
    Entry e;
    e.name = name;
    e.data = bytesOf(text);
    e.method = method;
    add(e);
  }

  std::vector<uint8_t> finish() const {
    std::vector<uint8_t> out = m_bytes;
    out.insert(out.end(), m_central.begin(), m_central.end());
    u32(out, 0x06054B50);
    u16(out, 0);
    u16(out, 0);
    u16(out, m_count);
    u16(out, m_count);
    u32(out, uint32_t(m_central.size()));
    u32(out, uint32_t(m_bytes.size()));
    u16(out, 0);
    return out;
  }

  void writeTo(const fs::path& path) const { writeBytes(path, finish()); }

 private:
  static void u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  static void u32(std::vector<uint8_t>& out, uint32_t v) {
    u16(out, uint16_t(v));
    u16(out, uint16_t(v >> 16));
  }
  std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_central;
  uint16_t m_count = 0;
};

}  // namespace ziptest
