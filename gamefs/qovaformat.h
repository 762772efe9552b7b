#pragma once
// The QOVA archive file format: header, directory records, trailer and the signed
// part. Every record is read and written field by field; archives come from other
// users, so readers take the bytes they may look at and check every field.
#include "platform/os/files.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct QovaHeader {
  static constexpr size_t kSize = 32;
  static constexpr uint32_t kVersion = 0x00020000;
  static constexpr uint32_t kDataStart = 32;

  uint8_t magic[4] = {'Q', 'O', 'V', 'A'};
  uint32_t version = kVersion;
  uint32_t directoryOffset = 0;
  uint32_t directorySize = 0;
  uint32_t stringTableOffset = 0;
  uint32_t stringTableSize = 0;
  uint32_t dataStart = kDataStart;
  uint32_t signatureOffset = 0;

  // False when fewer than kSize bytes are given.
  static bool Read(std::span<const uint8_t> bytes, QovaHeader& out);
  void Write(uint8_t out[kSize]) const;
  // Header bytes 8 to 27: the start of the signed part.
  static constexpr size_t kSignedBegin = 8;
  static constexpr size_t kSignedEnd = 28;
  static constexpr size_t kSignatureOffsetField = 28;
};

// Directory records as stored.
struct QovaDirNodeRecord {
  static constexpr size_t kSize = 20;
  uint32_t name = 0;
  uint32_t folderArray = 0;
  uint32_t folderCount = 0;
  uint32_t fileArray = 0;
  uint32_t fileCount = 0;
};

struct QovaFileEntryRecord {
  static constexpr size_t kSize = 24;
  uint32_t name = 0;
  uint32_t dataOffset = 0;
  uint32_t size = 0;
  uint32_t packedSize = 0;  // 0: stored raw
  uint32_t writeTime = 0;   // seconds since 1970-01-01 UTC
  uint32_t checksum = 0;
};

// The 36-character notice at the end of every archive. Characters 10 to 13 hold the
// year it was written; readers accept any four characters there.
struct QovaTrailer {
  static constexpr size_t kSize = 36;
  static constexpr size_t kYearAt = 10;
  // The notice for the given year (0 to 9999).
  static std::vector<uint8_t> ForYear(int year);
  static bool Matches(std::span<const uint8_t> bytes);
};

// Reads the signed part of an open archive: header bytes 8 to 27 followed by the
// directory as stored. False when the directory does not lie inside the file.
bool ReadQovaSignedPart(os::File& file, const QovaHeader& header, uint64_t fileSize,
                        std::vector<uint8_t>& out);

// The time set with QovaFileSystem::SetPackTime, 0 when archives take the real times.
int64_t QovaPackTime();
