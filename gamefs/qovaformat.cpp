/*
 * Reads and writes the archive header one little-endian field at a time, builds and checks the
 * fixed-length trailer notice with its four year digits, and gathers the signed part (header bytes
 * 8 to 27 followed by the stored directory) from an open archive. ReadSignedPart opens a file,
 * checks magic and version through CheckHeader and then calls ReadQovaSignedPart. A process-wide
 * pack time, set with SetPackTime, decides whether WriteTrailer stamps the year of that time in
 * UTC or the current local year.
 */
#include "gamefs/qovaformat.h"

#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

constexpr char kTrailerTemplate[] = "Copyright 0000 Vendrak Entertainment";
// ForYear and Matches copy and compare exactly kSize bytes of the template, so its length must
// match.
static_assert(sizeof kTrailerTemplate - 1 == QovaTrailer::kSize);

}  // namespace

// Eight fields of four bytes fill all 32 bytes; ok() reports whether the reader ran out of bytes.
bool QovaHeader::Read(std::span<const uint8_t> bytes, QovaHeader& out) {
  os::ByteReader reader(bytes);
  reader.bytes(out.magic, 4);
  out.version = reader.u32le();
  out.directoryOffset = reader.u32le();
  out.directorySize = reader.u32le();
  out.stringTableOffset = reader.u32le();
  out.stringTableSize = reader.u32le();
  out.dataStart = reader.u32le();
  out.signatureOffset = reader.u32le();
  return reader.ok();
}

// Writes the same eight fields in the same order as Read, so Write followed by Read returns the
// header unchanged.
void QovaHeader::Write(uint8_t out[kSize]) const {
  std::vector<uint8_t> bytes;
  os::ByteWriter writer(bytes);
  writer.bytes(magic, 4);
  writer.u32le(version);
  writer.u32le(directoryOffset);
  writer.u32le(directorySize);
  writer.u32le(stringTableOffset);
  writer.u32le(stringTableSize);
  writer.u32le(dataStart);
  writer.u32le(signatureOffset);
  std::memcpy(out, bytes.data(), kSize);
}

std::vector<uint8_t> QovaTrailer::ForYear(int year) {
  std::vector<uint8_t> trailer(kTrailerTemplate, kTrailerTemplate + kSize);
  // Clamped so the year always fits four digits: -5 gives 0000 and 12345 gives 9999.
  year = year < 0 ? 0 : year > 9999 ? 9999 : year;
  // Fills the digits from last to first: 2024 puts 4 at kYearAt+3, then 2, 0 and finally 2 at
  // kYearAt.
  for (int i = 3; i >= 0; --i, year /= 10) trailer[kYearAt + i] = uint8_t('0' + year % 10);
  return trailer;
}

bool QovaTrailer::Matches(std::span<const uint8_t> bytes) {
  if (bytes.size() != kSize) return false;
  std::vector<uint8_t> normalised(bytes.begin(), bytes.end());
  // The year characters are replaced with "0000" before comparing, so a trailer from any year
  // matches.
  std::memcpy(normalised.data() + kYearAt, "0000", 4);
  return std::memcmp(normalised.data(), kTrailerTemplate, kSize) == 0;
}

bool ReadQovaSignedPart(os::File& file, const QovaHeader& header, uint64_t fileSize,
                        std::vector<uint8_t>& out) {
  // Added in 64 bits so a large offset plus size cannot wrap: 0xFFFFFFF0 + 0x20 exceeds any 32-bit
  // file size and is refused.
  if (uint64_t(header.directoryOffset) + header.directorySize > fileSize) return false;
  uint8_t headerBytes[QovaHeader::kSize];
  header.Write(headerBytes);
  // Appends to whatever out already holds; on a failed read, out is cut back to this length,
  // leaving earlier contents as they were.
  const size_t start = out.size();
  out.insert(out.end(), headerBytes + QovaHeader::kSignedBegin,
             headerBytes + QovaHeader::kSignedEnd);
  out.resize(start + (QovaHeader::kSignedEnd - QovaHeader::kSignedBegin) + header.directorySize);
  uint8_t* directory = out.data() + start + (QovaHeader::kSignedEnd - QovaHeader::kSignedBegin);
  if (file.seek(header.directoryOffset, os::SeekFrom::Begin) < 0 ||
      !file.readExact(directory, header.directorySize)) {
    out.resize(start);
    return false;
  }
  return true;
}

// Both the magic and the exact version must match; an archive of any other version is refused.
bool QovaFileSystem::CheckHeader(const QovaHeader& header) {
  return std::memcmp(header.magic, "QOVA", 4) == 0 && header.version == QovaHeader::kVersion;
}

bool QovaFileSystem::ReadSignedPart(const char* archivePath, std::vector<uint8_t>& buffer) {
  os::File file;
  if (!archivePath || !file.open(archivePath, os::OpenMode::Read)) return false;
  uint8_t bytes[QovaHeader::kSize];
  QovaHeader header;
  const int64_t size = file.size();
  if (size < 0 || !file.readExact(bytes, sizeof bytes) || !QovaHeader::Read(bytes, header) ||
      !CheckHeader(header))
    return false;
  return ReadQovaSignedPart(file, header, uint64_t(size), buffer);
}

namespace {

// Zero means no pack time is set and trailers take the current date.
std::atomic<int64_t> thePackTime{0};

}  // namespace

void QovaFileSystem::SetPackTime(int64_t secondsSince1970) {
  thePackTime = secondsSince1970;
}

int64_t QovaPackTime() {
  return thePackTime;
}

bool QovaFileSystem::WriteTrailer(os::File& file) {
  const int64_t packTime = QovaPackTime();
  // A set pack time is read in UTC so the same value always stamps the same year; without one the
  // local date of now is used.
  const std::time_t when = packTime ? std::time_t(packTime) : std::time(nullptr);
  std::tm calendar{};
  if (packTime)
    gmtime_r(&when, &calendar);
  else
    localtime_r(&when, &calendar);
  // tm_year counts years from 1900.
  return file.write(QovaTrailer::ForYear(calendar.tm_year + 1900));
}
