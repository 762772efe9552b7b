#pragma once
// Signing and packing of metamaps for test fixtures: the counterpart of the
// update library's signature check. Shared by the fixture tool and the tests
// that build signed metamaps on the fly.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gamefs/packagesignature.h"
#include "update/md5context.h"

namespace mmzfixture {

// The signature statement that closes a metamap: text followed by
// "<package> signature <keyType> { <hex> }". The signature covers the text up
// to the "{", through the MD5 of that span.
inline std::optional<std::string> signMetamap(const std::string& text, const std::string& package,
                                              const std::string& keyType,
                                              const char* privateKeyFile) {
  std::string signedText = text + package + " signature " + keyType + " ";
  const uint32_t length = PackageSignature::GetLength(privateKeyFile);
  if (length == 0) return std::nullopt;
  Md5Context md5;
  md5.update(signedText.data(), signedText.size());
  const Md5Context::Digest digest = md5.final();
  std::vector<uint8_t> signature(length);
  if (!PackageSignature::Sign(digest.data(), digest.size(), signature.data(), signature.size(),
                              privateKeyFile))
    return std::nullopt;
  signedText += "{ ";
  char hex[3];
  for (const uint8_t byte : signature) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    signedText += hex;
  }
  signedText += " }\n";
  return signedText;
}

inline void putLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A zip archive holding one stored entry, as the update library reads it.
inline std::string storedZip(const std::string& entryName, const std::string& data) {
  const uint32_t crc =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  const uint32_t size = uint32_t(data.size());
  std::string zip;
  putLe(zip, 0x04034b50, 4);  // local header
  putLe(zip, 20, 2);          // version needed
  putLe(zip, 0, 2);           // flags
  putLe(zip, 0, 2);           // stored
  putLe(zip, 0x00210000, 4);  // time 00:00, date 1980-01-01
  putLe(zip, crc, 4);
  putLe(zip, size, 4);
  putLe(zip, size, 4);
  putLe(zip, uint32_t(entryName.size()), 2);
  putLe(zip, 0, 2);
  zip += entryName;
  zip += data;
  const uint32_t directoryOffset = uint32_t(zip.size());
  putLe(zip, 0x02014b50, 4);  // central directory header
  putLe(zip, 20, 2);          // version made by
  putLe(zip, 20, 2);
  putLe(zip, 0, 2);
  putLe(zip, 0, 2);
  putLe(zip, 0x00210000, 4);
  putLe(zip, crc, 4);
  putLe(zip, size, 4);
  putLe(zip, size, 4);
  putLe(zip, uint32_t(entryName.size()), 2);
  putLe(zip, 0, 2);  // extra
  putLe(zip, 0, 2);  // comment
  putLe(zip, 0, 2);  // disk
  putLe(zip, 0, 2);  // internal attributes
  putLe(zip, 0, 4);  // external attributes
  putLe(zip, 0, 4);  // local header offset
  zip += entryName;
  const uint32_t directorySize = uint32_t(zip.size()) - directoryOffset;
  putLe(zip, 0x06054b50, 4);  // end of central directory
  putLe(zip, 0, 2);
  putLe(zip, 0, 2);
  putLe(zip, 1, 2);
  putLe(zip, 1, 2);
  putLe(zip, directorySize, 4);
  putLe(zip, directoryOffset, 4);
  putLe(zip, 0, 2);
  return zip;
}

}  // namespace mmzfixture
