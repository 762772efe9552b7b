/*
 * Maps a module file read-only and looks up the frame-pointer-omission record that covers a code
 * address in a PE file. CVendrakFileMapping holds the descriptor and the mapped view, and records
 * why opening failed. CVendrakModuleFpo opens its file in either constructor; locateDebugDirectory
 * then walks the DOS header, PE signature, file header, optional header and section table to find
 * the debug directory's file offset and entry count. FindRecord later scans those entries for the
 * FPO type and binary-searches the sorted records. Any parse failure leaves the entry count at 0,
 * and FindRecord then returns nothing.
 */
#include "support/modulefpo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/bytes.h"
#include "platform/os/symbols.h"

namespace {

constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kOptionalMagic32 = 0x10B;
constexpr uint16_t kOptionalMagic64 = 0x20B;
constexpr uint32_t kDebugDirectoryIndex = 6;
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugTypeFpo = 3;
constexpr uint32_t kFpoRecordSize = 16;
constexpr uint32_t kSectionHeaderSize = 40;

// The file offset of a relative virtual address, through the section table.
std::optional<uint64_t> fileOffsetOf(os::ByteReader sections, uint16_t count, uint32_t rva) {
  for (uint16_t i = 0; i < count; ++i) {
    sections.skip(8);  // name
    const uint32_t virtualSize = sections.u32le();
    const uint32_t virtualAddress = sections.u32le();
    const uint32_t rawSize = sections.u32le();
    const uint32_t rawPointer = sections.u32le();
    // The eight name bytes plus four 32-bit fields make 24 bytes, so 16 more reach the next
    // 40-byte header.
    sections.skip(kSectionHeaderSize - 24);  // relocations, line numbers, flags
    if (sections.failed()) return std::nullopt;
    // The larger of the two sizes is used. For a section at 0x2000 with raw data at 0x400, rva
    // 0x2010 maps to offset 0x410.
    const uint64_t extent = virtualSize > rawSize ? virtualSize : rawSize;
    // The 64-bit sum keeps an address near the top of the 32-bit range from wrapping.
    if (rva >= virtualAddress && rva < uint64_t{virtualAddress} + extent) {
      return uint64_t{rawPointer} + (rva - virtualAddress);
    }
  }
  return std::nullopt;
}

// Reads three 32-bit and two 16-bit little-endian fields, 16 bytes in all, matching
// kFpoRecordSize.
VendrakFpoRecord readRecord(os::ByteReader& in) {
  VendrakFpoRecord record;
  record.start = in.u32le();
  record.length = in.u32le();
  record.localWords = in.u32le();
  record.parameterWords = in.u16le();
  record.frameFlags = in.u16le();
  return record;
}

}  // namespace

bool CVendrakFileMapping::Open(const char* path) {
  // Closing first releases any earlier file. Close sets m_error to kCannotOpenFile, so each
  // failure path below sets its own state after closing.
  Close();
  m_fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (m_fd < 0 || fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    m_error = kCannotOpenFile;
    return false;
  }
  // An empty file cannot be mapped, and m_size holds only 32 bits.
  if (info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    Close();
    m_error = kCannotMakeMapping;
    return false;
  }
  void* view = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
  if (view == MAP_FAILED) {
    Close();
    m_error = kCannotMapView;
    return false;
  }
  m_view = view;
  m_size = static_cast<uint32_t>(info.st_size);
  m_error = kMapped;
  return true;
}

void CVendrakFileMapping::Close() {
  // The view is unmapped before the descriptor is closed.
  if (m_view != nullptr) munmap(m_view, m_size);
  if (m_fd >= 0) close(m_fd);
  m_view = nullptr;
  m_fd = -1;
  m_size = 0;
  m_error = kCannotOpenFile;
}

CVendrakModuleFpo::CVendrakModuleFpo(uint64_t moduleBase) : m_base(moduleBase) {
  os::ModuleInfo module;
  // The file is opened only when the module found starts exactly at moduleBase; an address inside
  // a module is not accepted.
  if (os::findModule(moduleBase, module) && module.base == moduleBase && m_file.Open(module.path)) {
    locateDebugDirectory();
  }
}

CVendrakModuleFpo::CVendrakModuleFpo(const char* path, uint64_t moduleBase) : m_base(moduleBase) {
  if (m_file.Open(path)) locateDebugDirectory();
}

void CVendrakModuleFpo::locateDebugDirectory() {
  os::ByteReader in(m_file.Bytes());
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  if (in.u16le() != kDosSignature || !in.seek(0x3C)) return;
  const uint32_t peOffset = in.u32le();
  if (!in.seek(peOffset) || in.u32le() != kPeSignature) return;
  in.skip(2);  // machine
  const uint16_t sectionCount = in.u16le();
  // Skips the time stamp, the symbol-table pointer and the symbol count; the skip of 2 below
  // passes the characteristics.
  in.skip(12);
  const uint16_t optionalSize = in.u16le();
  in.skip(2);
  const uint64_t optionalStart = in.position();
  const uint16_t magic = in.u16le();
  if (in.failed() || (magic != kOptionalMagic32 && magic != kOptionalMagic64)) return;
  // The data directories follow the fields of the optional header, which are 16
  // bytes longer in the 64-bit form.
  const uint64_t directoryCountAt = optionalStart + (magic == kOptionalMagic32 ? 92 : 108);
  // The directory count must exceed 6, or there is no debug entry.
  if (!in.seek(directoryCountAt) || in.u32le() <= kDebugDirectoryIndex) return;
  // Each data directory entry is an 8-byte address and size, so 48 bytes are passed.
  in.skip(8 * kDebugDirectoryIndex);
  const uint32_t debugRva = in.u32le();
  const uint32_t debugSize = in.u32le();
  // The section table starts where the optional header ends, as given by its declared size.
  if (in.failed() || debugRva == 0 || !in.seek(optionalStart + optionalSize)) return;
  const auto offset = fileOffsetOf(os::ByteReader(in.rest()), sectionCount, debugRva);
  // The whole debug directory must lie inside the file.
  if (!offset || *offset + debugSize > m_file.Size()) return;
  m_debugDirectoryOffset = *offset;
  // A 56-byte directory gives 2 entries; trailing bytes short of 28 are ignored.
  m_debugEntryCount = debugSize / kDebugEntrySize;
}

std::optional<VendrakFpoRecord> CVendrakModuleFpo::FindRecord(uint64_t address) const {
  if (address < m_base) return std::nullopt;
  os::ByteReader in(m_file.Bytes());
  uint64_t recordsAt = 0;
  uint64_t recordCount = 0;
  for (uint32_t i = 0; i < m_debugEntryCount; ++i) {
    // Offset 12 skips the characteristics, time stamp and version. Then come the type, the data
    // size, the data's address (skipped) and its file pointer, so no section translation is
    // needed.
    if (!in.seek(m_debugDirectoryOffset + uint64_t{i} * kDebugEntrySize + 12)) return std::nullopt;
    const uint32_t type = in.u32le();
    const uint32_t dataSize = in.u32le();
    in.skip(4);
    const uint32_t dataPointer = in.u32le();
    if (in.failed()) return std::nullopt;
    // Only the first FPO entry is used.
    if (type == kDebugTypeFpo) {
      recordsAt = dataPointer;
      recordCount = dataSize / kFpoRecordSize;
      break;
    }
  }
  // The records must lie wholly inside the file before the reads below, which are not checked.
  if (recordCount == 0 || recordsAt + recordCount * kFpoRecordSize > m_file.Size()) {
    return std::nullopt;
  }
  // The records are sorted by start: find the last one starting at or below.
  const uint64_t relative = address - m_base;
  uint64_t low = 0;
  uint64_t high = recordCount;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    in.seek(recordsAt + middle * kFpoRecordSize);
    // Finds the first record that starts above relative; low minus 1 is then the last record
    // starting at or below it.
    if (in.u32le() <= relative) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Every record starts above the address.
  if (low == 0) return std::nullopt;
  in.seek(recordsAt + (low - 1) * kFpoRecordSize);
  const VendrakFpoRecord record = readRecord(in);
  // With records starting at 0x100 (length 0x40) and 0x200, relative 0x120 returns the first
  // record, while 0x150 falls in the gap and gives none.
  if (relative >= uint64_t{record.start} + record.length) return std::nullopt;
  return record;
}
