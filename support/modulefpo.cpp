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
    sections.skip(kSectionHeaderSize - 24);  // relocations, line numbers, flags
    if (sections.failed()) return std::nullopt;
    const uint64_t extent = virtualSize > rawSize ? virtualSize : rawSize;
    if (rva >= virtualAddress && rva < uint64_t{virtualAddress} + extent) {
      return uint64_t{rawPointer} + (rva - virtualAddress);
    }
  }
  return std::nullopt;
}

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
  Close();
  fd_ = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    error_ = kCannotOpenFile;
    return false;
  }
  if (info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    Close();
    error_ = kCannotMakeMapping;
    return false;
  }
  void* view = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) {
    Close();
    error_ = kCannotMapView;
    return false;
  }
  view_ = view;
  size_ = static_cast<uint32_t>(info.st_size);
  error_ = kMapped;
  return true;
}

void CVendrakFileMapping::Close() {
  if (view_ != nullptr) munmap(view_, size_);
  if (fd_ >= 0) close(fd_);
  view_ = nullptr;
  fd_ = -1;
  size_ = 0;
  error_ = kCannotOpenFile;
}

CVendrakModuleFpo::CVendrakModuleFpo(uint64_t moduleBase) : base_(moduleBase) {
  os::ModuleInfo module;
  if (os::findModule(moduleBase, module) && module.base == moduleBase && file_.Open(module.path)) {
    locateDebugDirectory();
  }
}

CVendrakModuleFpo::CVendrakModuleFpo(const char* path, uint64_t moduleBase) : base_(moduleBase) {
  if (file_.Open(path)) locateDebugDirectory();
}

void CVendrakModuleFpo::locateDebugDirectory() {
  os::ByteReader in(file_.Bytes());
  if (in.u16le() != kDosSignature || !in.seek(0x3C)) return;
  const uint32_t peOffset = in.u32le();
  if (!in.seek(peOffset) || in.u32le() != kPeSignature) return;
  in.skip(2);  // machine
  const uint16_t sectionCount = in.u16le();
  in.skip(12);
  const uint16_t optionalSize = in.u16le();
  in.skip(2);
  const uint64_t optionalStart = in.position();
  const uint16_t magic = in.u16le();
  if (in.failed() || (magic != kOptionalMagic32 && magic != kOptionalMagic64)) return;
  // The data directories follow the fields of the optional header, which are 16
  // bytes longer in the 64-bit form.
  const uint64_t directoryCountAt = optionalStart + (magic == kOptionalMagic32 ? 92 : 108);
  if (!in.seek(directoryCountAt) || in.u32le() <= kDebugDirectoryIndex) return;
  in.skip(8 * kDebugDirectoryIndex);
  const uint32_t debugRva = in.u32le();
  const uint32_t debugSize = in.u32le();
  if (in.failed() || debugRva == 0 || !in.seek(optionalStart + optionalSize)) return;
  const auto offset = fileOffsetOf(os::ByteReader(in.rest()), sectionCount, debugRva);
  if (!offset || *offset + debugSize > file_.Size()) return;
  debugDirectoryOffset_ = *offset;
  debugEntryCount_ = debugSize / kDebugEntrySize;
}

std::optional<VendrakFpoRecord> CVendrakModuleFpo::FindRecord(uint64_t address) const {
  if (address < base_) return std::nullopt;
  os::ByteReader in(file_.Bytes());
  uint64_t recordsAt = 0;
  uint64_t recordCount = 0;
  for (uint32_t i = 0; i < debugEntryCount_; ++i) {
    if (!in.seek(debugDirectoryOffset_ + uint64_t{i} * kDebugEntrySize + 12)) return std::nullopt;
    const uint32_t type = in.u32le();
    const uint32_t dataSize = in.u32le();
    in.skip(4);
    const uint32_t dataPointer = in.u32le();
    if (in.failed()) return std::nullopt;
    if (type == kDebugTypeFpo) {
      recordsAt = dataPointer;
      recordCount = dataSize / kFpoRecordSize;
      break;
    }
  }
  if (recordCount == 0 || recordsAt + recordCount * kFpoRecordSize > file_.Size()) {
    return std::nullopt;
  }
  // The records are sorted by start: find the last one starting at or below.
  const uint64_t relative = address - base_;
  uint64_t low = 0;
  uint64_t high = recordCount;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    in.seek(recordsAt + middle * kFpoRecordSize);
    if (in.u32le() <= relative) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == 0) return std::nullopt;
  in.seek(recordsAt + (low - 1) * kFpoRecordSize);
  const VendrakFpoRecord record = readRecord(in);
  if (relative >= uint64_t{record.start} + record.length) return std::nullopt;
  return record;
}
