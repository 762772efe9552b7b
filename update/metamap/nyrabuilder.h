#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "update/metamap/nyraparser.h"
#include "update/metamap/nyrasignaturescan.h"

class NyraBundle;
class NyraLocator;
class NyraManager;
class NyraMap;
class NyraPackage;
class NyraPlatform;
class NyraResource;
class NyraServerList;
class NyraStream;

// The context of one metamap load: reads the text from its stream, finds and
// checks its signature, and only then parses it into a new NyraMap, checking
// what the grammar cannot, and the process binary. The first error stops the
// load and is kept with its line and column.
class NyraMapBuilder : public MetamapActions {
 public:
  // Larger metamap texts are refused before anything is allocated.
  static constexpr int64_t kMaxTextSize = int64_t(16) << 20;
  static constexpr int32_t kVersionRefused = -5;
  static constexpr int32_t kSignatureFailed = -22;
  static constexpr int32_t kProcessBinaryRefused = -23;
  static constexpr int32_t kTextTooLarge = 27;  // the C runtime's "file too large"

  NyraMapBuilder(NyraManager* manager, NyraStream* source);
  ~NyraMapBuilder() override;

  // The whole load and check; errorCode() tells why it failed.
  bool parse();
  // Reads the metamap once and keeps it; null with errorCode set.
  const char* readText();
  // The new map, owned by the caller from now on.
  std::unique_ptr<NyraMap> takeMap();
  // Random choices (first indexed source, peer rotation) come from this
  // builder's engine; tests fix it.
  void seedRandom(uint32_t seed) { m_random.seed(seed); }

  bool hasError() const;
  int32_t errorCode() const { return m_errorCode; }
  int32_t errorLine() const { return m_errorLine; }
  int32_t errorColumn() const { return m_errorColumn; }
  const std::string& errorMessage() const { return m_errorMessage; }
  // Offset of the start of the error's line in the text.
  size_t errorLineStart() const { return m_errorLineStart; }
  const std::string& version() const { return m_version; }
  const std::string& metamapType() const { return m_metamapType; }

  bool verifyMetamapSignature();
  bool checkProcessBinary();
  // The metamap versions this library reads: a major number (what atoi
  // reads before the first ".") from 1 up to the library's own. The type
  // and the minor part are not compared.
  static bool versionAccepted(const char* type, const char* version);

  // The parser's actions.
  void setVersion(const char* type, const char* version) override;
  void addMime(const char* identifier, const char* type) override;
  void addPlatform(const char* identifier, const char* text) override;
  void nyraSource(const char* platform, const char* uri) override;
  void endNyra() override;
  void startLocator(const char* name) override;
  void plainSource(const char* platform, const char* uri) override;
  void indexedSource(const char* platform, const char* uri) override;
  void peerSource(const char* platform, bool newGroup, const char* uri) override;
  void romSource(const char* platform, const char* path) override;
  void endLocator() override;
  void startPackage(const char* platform, const char* name, const char* version) override;
  void packageLocator(const char* name, bool isMap) override;
  void packageMailto(const char* local, const char* domain) override;
  void packageText(PackageText which, const char* text) override;
  void endPackage() override;
  void startBundle(const char* package, const char* name, const char* version) override;
  void bundleMime(const char* identifier) override;
  void bundleName(const char* fileName) override;
  void bundleMd5(const char* hex) override;
  void bundleSize(int64_t size) override;
  void bundleNoupdate() override;
  void bundleKind(bool bootstrap, const char* fromVersion, int64_t group) override;
  void endBundle() override;
  void startResource(const char* package, const char* name, const char* version) override;
  void resourceSize(int64_t size) override;
  void resourceMd5(const char* hex) override;
  void resourceBundle(const char* bundleName) override;
  void resourceNoupdate() override;
  void resourceReadonly(bool readonly) override;
  void resourceProcbin() override;
  void endResource() override;
  void startServers() override;
  void serverEntry(const char* name, const char* address) override;
  void endServers() override;
  void signature(const char* package, const char* keyType, const char* hex,
                 size_t spanEnd) override;
  void report(const char* message, int line, int column, size_t position) override;

 private:
  // Formats a message of at most 511 characters and stops the parse with it.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Runs an object-model operation; its exception becomes the failure text.
  template <typename Operation>
  bool guarded(Operation operation);

  // The platform an id names ("*" is the Win32 one); null with the lookup's
  // error number.
  NyraPlatform* findPlatform(const char* id, int& error);
  bool checkUri(const char* text);
  // One plain source of the current locator; false when it failed.
  bool addLocatorSource(const char* platform, const char* uri);
  bool addPendingPeers();
  bool checkSize(int64_t size);
  uint32_t randomNumber() { return m_random(); }

  NyraManager* m_manager;
  int32_t m_errorCode = 0;
  NyraStream* m_source;
  std::string m_version;
  std::unique_ptr<char[]> m_text;
  size_t m_textSize = 0;
  NyraBundle* m_currentBundle = nullptr;
  NyraLocator* m_currentLocator = nullptr;
  NyraResource* m_currentResource = nullptr;
  NyraPackage* m_currentPackage = nullptr;
  NyraServerList* m_currentServers = nullptr;
  size_t m_errorLineStart = 0;
  std::unique_ptr<NyraMap> m_map;
  std::string m_procbinName;
  NyraSignatureScan::Signature m_signature;
  int32_t m_indexedSources = 0;  // addresses the indexed ranges added so far
  std::vector<std::pair<std::string, std::string>> m_pendingPeers;
  int32_t m_errorColumn = -1;
  int32_t m_errorLine = -1;
  std::string m_errorMessage;
  std::string m_metamapType;
  std::mt19937 m_random;
};
