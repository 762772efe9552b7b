// The load of a metamap as a whole: reading its text, and the checks that
// follow a successful parse (signature, process binary).

#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gamefs/elgamalkey.h"
#include "gamefs/packagesignature.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "update/md5context.h"
#include "update/metamap/nyrabuilder.h"
#include "update/model/nyramap.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyrastream.h"

namespace {

constexpr size_t kMaxPath = 260;
constexpr uint32_t kMaxSignatureLength = 259;
constexpr int kLocalPathSize = 520;

// Settings are read once per process.
std::string readSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Folder of the package key files; empty is the current folder.
const std::string& keyFolder() {
  static const std::string folder = readSetting("QXNYRA_KEY_DIR");
  return folder;
}

// Lets test programs pass the process-binary check; empty is no marker.
const std::string& procbinMarker() {
  static const std::string marker = os::toLowerAscii(readSetting("QXNYRA_PROCBIN_MARKER"));
  return marker;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits per byte, high digit first; false for anything else.
bool decodeHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return true;
}

// Paths compared as the system compares them: either separator, any case.
bool samePath(std::string a, std::string b) {
  for (std::string* path : {&a, &b})
    for (char& c : *path)
      if (c == '\\') c = '/';
  return os::equalNoCase(a, b);
}

}  // namespace

const char* NyraMapBuilder::readText() {
  if (m_text) return m_text.get();
  const int64_t size = m_source ? m_source->size() : 0;
  if (size <= 0) {
    m_errorCode = NyraError::kNoEntry;
    return nullptr;
  }
  // A metamap is a few kilobytes of text; a huge entry is damage or an
  // attack, not something to allocate for.
  if (size > kMaxTextSize) {
    m_errorCode = kTextTooLarge;
    return nullptr;
  }
  std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(size) + 1]);
  if (!text) {
    m_errorCode = NyraError::kNoMemory;
    return nullptr;
  }
  int64_t done = 0;
  while (done < size) {
    setNyraErrorNumber(NyraError::kNone);
    const int got = m_source->read(text.get() + done, int(size - done));
    if (got <= 0) {
      const int error = nyraErrorNumber();
      m_errorCode = error != NyraError::kNone ? error : NyraError::kIllegalSequence;
      return nullptr;
    }
    done += got;
  }
  text[size_t(size)] = '\0';
  m_text = std::move(text);
  m_textSize = size_t(size);
  return m_text.get();
}

bool NyraMapBuilder::parse() {
  m_map.reset();
  m_map.reset(new (std::nothrow) NyraMap(m_manager));
  if (!m_map) {
    m_errorCode = NyraError::kNoMemory;
    return false;
  }
  const char* text = readText();
  if (!text) return false;
  // Nothing of the text is built before its signature holds: the scan finds
  // the signature statement (and every syntax error) without building.
  NyraSignatureScan scan(*this);
  if (!scan.scan(text)) return false;
  m_signature = scan.found();
  if (m_signature.spanEnd == 0 || m_signature.keyType.empty() || m_signature.hex.empty() ||
      !verifyMetamapSignature()) {
    m_errorCode = kSignatureFailed;
    return false;
  }
  if (!parseMetamap(*this, text)) return false;
  if (!m_procbinName.empty() && !checkProcessBinary()) {
    m_errorCode = kProcessBinaryRefused;
    return false;
  }
  return true;
}

bool NyraMapBuilder::verifyMetamapSignature() {
  if (m_signature.statementAfter || m_signature.spanEnd == 0 || !m_text) return false;
  // Only the key of the package being updated may vouch for its metamap.
  if (!m_manager || m_manager->packageName().empty() ||
      !os::equalNoCase(m_signature.package, m_manager->packageName()))
    return false;
  if (m_signature.package.size() + 4 >= kMaxPath) return false;
  std::string keyFile = m_signature.package + "." + m_signature.keyType.substr(0, 3);
  const std::string& keyDir = keyFolder();
  if (!keyDir.empty()) keyFile = keyDir + (keyDir.back() == '/' ? "" : "/") + keyFile;
  struct stat info;
  if (::stat(keyFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

  ElGamalKey key;
  if (!ElGamalKey::Read(keyFile.c_str(), key)) return false;
  const uint32_t length = PackageSignature::GetLength(key);
  std::vector<uint8_t> signature;
  if (length == 0 || length > kMaxSignatureLength || size_t(length) * 2 != m_signature.hex.size() ||
      !decodeHex(m_signature.hex, signature))
    return false;

  Md5Context md5;
  md5.update(m_text.get(), m_signature.spanEnd);
  const Md5Context::Digest digest = md5.final();
  return PackageSignature::Verify(digest.data(), digest.size(), signature.data(), signature.size(),
                                  key);
}

bool NyraMapBuilder::checkProcessBinary() {
  const std::string program = os::programPath();
  if (program.empty() || program.size() >= kMaxPath) return false;
  std::string expected;
  const std::string root = m_manager ? m_manager->localRoot() : "";
  if (!root.empty() && root != ".\\") {
    char buffer[kLocalPathSize];
    if (m_manager->makeLocalPath(m_procbinName.c_str(), buffer, sizeof buffer, false) <= 0)
      return false;
    expected = buffer;
  } else {
    expected = os::currentFolder() + m_procbinName;
  }
  if (const auto native = os::nativePath(expected)) expected = *native;
  if (samePath(program, expected)) return true;
  const std::string& marker = procbinMarker();
  return !marker.empty() && os::toLowerAscii(program).find(marker) != std::string::npos;
}
