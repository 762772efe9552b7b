// QovaFileSystem::Sign: adds or replaces the package signature of an archive. The
// signature sits between the directory and the trailer, at the offset that header
// field 28 records.
#include "gamefs/qovafilesystem.h"

#include "gamefs/packagesignature.h"
#include "gamefs/qovaformat.h"
#include "platform/os/paths.h"

#include <vector>

namespace {

bool writeHeader(os::File& file, const QovaHeader& header)
{
    uint8_t bytes[QovaHeader::kSize];
    header.Write(bytes);
    return file.seek(0, os::SeekFrom::Begin) == 0 && file.write(bytes, sizeof bytes);
}

// Writes the signature at offset followed by a new trailer and cuts the file there.
bool writeSignatureAndTrailer(os::File& file, uint64_t offset, const std::vector<uint8_t>& signature)
{
    return file.seek(int64_t(offset), os::SeekFrom::Begin) == int64_t(offset) && file.write(signature) &&
           QovaFileSystem::WriteTrailer(file) && file.truncate(offset + signature.size() + QovaTrailer::kSize);
}

} // namespace

bool QovaFileSystem::Sign(const char* archivePath, const char* privateKeyFile)
{
    std::vector<uint8_t> signedPart;
    if (!privateKeyFile || !ReadSignedPart(archivePath, signedPart))
        return false;
    const auto key = os::nativePath(privateKeyFile);
    if (!key)
        return false;
    std::vector<uint8_t> signature(PackageSignature::GetLength(key->c_str()));
    if (signature.empty() ||
        !PackageSignature::Sign(signedPart.data(), signedPart.size(), signature.data(), signature.size(),
                                key->c_str()))
        return false;

    os::File file;
    uint8_t bytes[QovaHeader::kSize];
    QovaHeader header;
    if (!file.open(archivePath, os::OpenMode::ReadWrite) || !file.readExact(bytes, sizeof bytes) ||
        !QovaHeader::Read(bytes, header) || !CheckHeader(header))
        return false;
    const int64_t size = file.size();
    if (size < int64_t(QovaHeader::kSize + QovaTrailer::kSize))
        return false;
    const uint64_t trailerAt = uint64_t(size) - QovaTrailer::kSize;

    if (header.signatureOffset != 0) {
        if (header.signatureOffset < QovaHeader::kSize || header.signatureOffset > trailerAt)
            return false;
        const uint64_t oldLength = trailerAt - header.signatureOffset;
        if (oldLength == signature.size())
            return file.seek(header.signatureOffset, os::SeekFrom::Begin) == header.signatureOffset &&
                   file.write(signature) && file.sync();
        // A key of another size: the trailer moves with the end of the signature.
        return writeSignatureAndTrailer(file, header.signatureOffset, signature) && file.sync();
    }
    if (trailerAt + signature.size() + QovaTrailer::kSize > UINT32_MAX)
        return false;
    header.signatureOffset = uint32_t(trailerAt);
    return writeSignatureAndTrailer(file, trailerAt, signature) && writeHeader(file, header) && file.sync();
}
