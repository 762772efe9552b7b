#include "support/modulefpo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/bytes.h"
#include "platform/os/symbols.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace {

constexpr uint64_t kBase = 0x10000000;

// A minimal PE file: DOS header, PE header, a 32-bit optional header whose debug
// directory points into one section, one FPO debug entry and three records.
std::vector<uint8_t> peWithFpoRecords() {
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.u16le(0x5A4D);
  out.zeros(0x3C - 2);
  out.u32le(0x40);  // PE header offset
  out.u32le(0x00004550);
  out.u16le(0x14C);  // machine
  out.u16le(1);      // sections
  out.zeros(12);
  out.u16le(224);  // optional header size
  out.u16le(0);
  const size_t optional = bytes.size();
  out.u16le(0x10B);
  out.zeros(92 - 2);
  out.u32le(16);  // data directories
  for (uint32_t i = 0; i < 16; ++i) {
    out.u32le(i == 6 ? 0x1000 : 0);  // debug directory RVA
    out.u32le(i == 6 ? 28 : 0);
  }
  EXPECT_EQ(bytes.size(), optional + 224);
  out.fixedString(".rdata", 8);
  out.u32le(0x200);   // virtual size
  out.u32le(0x1000);  // virtual address
  out.u32le(0x200);   // raw size
  out.u32le(0x400);   // raw pointer
  out.zeros(16);
  out.zeros(0x400 - bytes.size());
  out.zeros(12);  // characteristics, time stamp, version
  out.u32le(3);   // FPO
  out.u32le(3 * 16);
  out.u32le(0);
  out.u32le(0x420);
  out.zeros(0x420 - bytes.size());
  const uint32_t functions[][2] = {{0x100, 0x20}, {0x200, 0x10}, {0x300, 0x40}};
  for (const auto& f : functions) {
    out.u32le(f[0]);
    out.u32le(f[1]);
    out.u32le(2);
    out.u16le(1);
    out.u16le(0);
  }
  return bytes;
}

// The bytes as a file in a folder of its own.
class ScratchFile {
 public:
  explicit ScratchFile(const std::vector<uint8_t>& bytes) : m_path(m_folder / "module.bin") {
    testsupport::writeBytes(m_path, bytes);
  }
  const char* path() const { return m_path.c_str(); }

 private:
  testsupport::TempFolder m_folder;
  std::string m_path;
};

TEST(ModuleFpo, FindsTheRecordCoveringAnAddress) {
  ScratchFile file(peWithFpoRecords());
  CVendrakModuleFpo fpo(file.path(), kBase);
  struct Case {
    uint64_t address;
    int64_t start;  // -1: no record
  } const cases[] = {
      {kBase + 0x100, 0x100}, {kBase + 0x11F, 0x100}, {kBase + 0x120, -1}, {kBase + 0x20F, 0x200},
      {kBase + 0x33F, 0x300}, {kBase + 0x340, -1},    {kBase + 0xFF, -1},  {kBase - 1, -1},
  };
  for (const Case& c : cases) {
    const auto record = fpo.FindRecord(c.address);
    if (c.start < 0) {
      EXPECT_FALSE(record) << std::hex << c.address;
    } else {
      ASSERT_TRUE(record) << std::hex << c.address;
      EXPECT_EQ(record->start, c.start);
      EXPECT_EQ(record->localWords, 2u);
      EXPECT_EQ(record->parameterWords, 1u);
    }
  }
}

TEST(ModuleFpo, DamagedFilesAndElfModulesHaveNoRecords) {
  const std::vector<uint8_t> good = peWithFpoRecords();
  std::vector<std::vector<uint8_t>> damaged;
  damaged.emplace_back(good.begin(), good.begin() + 0x430);  // records cut off
  damaged.emplace_back(good.begin(), good.begin() + 0x100);  // no sections
  damaged.push_back(good);
  damaged.back()[0x3C] = 0xF0;  // PE header offset past the end
  damaged.push_back(good);
  damaged.back()[0x40 + 24 + 92] = 3;  // too few data directories
  damaged.push_back(good);
  damaged.back()[0x400 + 16] = 0xFF;  // record data size far too large
  for (const auto& bytes : damaged) {
    ScratchFile file(bytes);
    EXPECT_FALSE(CVendrakModuleFpo(file.path(), kBase).FindRecord(kBase + 0x100));
  }
  os::ModuleInfo self;
  ASSERT_TRUE(os::findModule(reinterpret_cast<uint64_t>(&peWithFpoRecords), self));
  EXPECT_FALSE(
      CVendrakModuleFpo(self.base).FindRecord(reinterpret_cast<uint64_t>(&peWithFpoRecords)));
}

TEST(FileMapping, ErrorStates) {
  ScratchFile file({'a', 'b', 'c'});
  CVendrakFileMapping mapping(file.path());
  EXPECT_EQ(mapping.Error(), CVendrakFileMapping::kMapped);
  ASSERT_EQ(mapping.Size(), 3u);
  EXPECT_EQ(mapping.Bytes()[2], 'c');
  mapping.Close();
  EXPECT_TRUE(mapping.Bytes().empty());

  EXPECT_FALSE(mapping.Open("/nonexistent/file"));
  EXPECT_EQ(mapping.Error(), CVendrakFileMapping::kCannotOpenFile);
  EXPECT_FALSE(mapping.Open("/tmp"));
  EXPECT_EQ(mapping.Error(), CVendrakFileMapping::kCannotOpenFile);
  ScratchFile empty({});
  EXPECT_FALSE(mapping.Open(empty.path()));
  EXPECT_EQ(mapping.Error(), CVendrakFileMapping::kCannotMakeMapping);
}

}  // namespace
