// QovaFileSystem::Sign: adds or replaces the package signature of an archive. The
// signature sits between the directory and the trailer, at the offset that header
// field 28 records.
#include "gamefs/qovafilesystem.h"

#include "gamefs/elgamalkey.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovaformat.h"
#include "platform/os/paths.h"

#include <algorithm>
#include <vector>

namespace {

bool writeHeader(os::File& file, const QovaHeader& header) {
  uint8_t bytes[QovaHeader::kSize];
  header.Write(bytes);
  return file.seek(0, os::SeekFrom::Begin) == 0 && file.write(bytes, sizeof bytes);
}

bool writeAt(os::File& file, uint64_t offset, const std::vector<uint8_t>& bytes) {
  return file.seek(int64_t(offset), os::SeekFrom::Begin) == int64_t(offset) && file.write(bytes);
}

// Puts the signature at offset with the trailer right after it. The trailer goes to
// its new place first and the file is cut last, so a write that fails midway leaves
// an archive that still ends in a trailer; when nothing of the old bytes was touched
// yet, the file gets its old length back.
bool placeSignature(os::File& file, uint64_t fileSize, uint64_t offset,
                    const std::vector<uint8_t>& signature) {
  const uint64_t trailerAt = offset + signature.size();
  const uint64_t newSize = trailerAt + QovaTrailer::kSize;
  if (newSize != fileSize) {
    if (file.seek(int64_t(trailerAt), os::SeekFrom::Begin) != int64_t(trailerAt) ||
        !QovaFileSystem::WriteTrailer(file)) {
      if (trailerAt >= fileSize) file.truncate(fileSize);
      return false;
    }
  }
  return writeAt(file, offset, signature) && (newSize >= fileSize || file.truncate(newSize));
}

}  // namespace

bool QovaFileSystem::Sign(const char* archivePath, const char* privateKeyFile) {
  std::vector<uint8_t> signedPart;
  if (!privateKeyFile || !ReadSignedPart(archivePath, signedPart)) return false;
  const auto key = os::nativePath(privateKeyFile);
  if (!key) return false;
  ElGamalKey privateKey;
  if (!ElGamalKey::Read(key->c_str(), privateKey)) return false;
  std::vector<uint8_t> signature(PackageSignature::GetLength(privateKey));
  if (signature.empty() || !PackageSignature::Sign(signedPart.data(), signedPart.size(),
                                                   signature.data(), signature.size(), privateKey))
    return false;

  os::File file;
  uint8_t bytes[QovaHeader::kSize];
  QovaHeader header;
  if (!file.open(archivePath, os::OpenMode::ReadWrite) || !file.readExact(bytes, sizeof bytes) ||
      !QovaHeader::Read(bytes, header) || !CheckHeader(header))
    return false;
  const int64_t size = file.size();
  if (size < int64_t(QovaHeader::kSize + QovaTrailer::kSize)) return false;
  const uint64_t fileSize = uint64_t(size);
  const uint64_t trailerAt = fileSize - QovaTrailer::kSize;

  if (header.signatureOffset != 0) {
    // A stored offset that points into the tables would have them overwritten
    // and cut off: such an archive is left alone.
    const uint64_t tablesEnd =
        std::max(uint64_t(header.directoryOffset) + header.directorySize,
                 uint64_t(header.stringTableOffset) + header.stringTableSize);
    if (header.signatureOffset < std::max<uint64_t>(QovaHeader::kSize, tablesEnd) ||
        header.signatureOffset > trailerAt)
      return false;
    return placeSignature(file, fileSize, header.signatureOffset, signature) && file.sync();
  }
  if (trailerAt + signature.size() + QovaTrailer::kSize > UINT32_MAX) return false;
  header.signatureOffset = uint32_t(trailerAt);
  return placeSignature(file, fileSize, trailerAt, signature) && writeHeader(file, header) &&
         file.sync();
}
