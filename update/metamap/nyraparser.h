#pragma once

#include <cstddef>
#include <cstdint>

class MetamapParser;

// What a metamap parse does with the statements it recognizes. The builder
// implements it to make the object model; tests implement it to record the
// calls. Every text argument points into the parser's bounded string stacks
// and is valid only during the call. An action that finds the statement
// wrong calls raiseError, which stops the parse once the action returns.
class MetamapActions {
 public:
  enum class PackageText {
    kProduct,
    kDeveloper,
    kDeveloperUrl,
    kSiteUrl,
    kSupportUrl,
    kSourcePath,
    kRootPath,
    kAttention,
  };

  virtual ~MetamapActions() = default;

  virtual void setVersion(const char* type, const char* version) = 0;
  virtual void addMime(const char* identifier, const char* type) = 0;
  virtual void addPlatform(const char* identifier, const char* text) = 0;

  virtual void nyraSource(const char* platform, const char* uri) = 0;
  virtual void endNyra() = 0;

  virtual void startLocator(const char* name) = 0;
  virtual void plainSource(const char* platform, const char* uri) = 0;
  virtual void indexedSource(const char* platform, const char* uri) = 0;
  virtual void peerSource(const char* platform, bool newGroup, const char* uri) = 0;
  virtual void romSource(const char* platform, const char* path) = 0;
  virtual void endLocator() = 0;

  virtual void startPackage(const char* platform, const char* name, const char* version) = 0;
  virtual void packageLocator(const char* name, bool isMap) = 0;
  // domain is null when the quoted text is the whole address.
  virtual void packageMailto(const char* local, const char* domain) = 0;
  virtual void packageText(PackageText which, const char* text) = 0;
  virtual void endPackage() = 0;

  virtual void startBundle(const char* package, const char* name, const char* version) = 0;
  virtual void bundleMime(const char* identifier) = 0;
  virtual void bundleName(const char* fileName) = 0;
  virtual void bundleMd5(const char* hex) = 0;
  // Integers arrive as written, saturated at INT64_MAX; the receiver
  // decides what range it accepts.
  virtual void bundleSize(int64_t size) = 0;
  virtual void bundleNoupdate() = 0;
  // fromVersion is null without "from".
  virtual void bundleKind(bool bootstrap, const char* fromVersion, int64_t group) = 0;
  virtual void endBundle() = 0;

  virtual void startResource(const char* package, const char* name, const char* version) = 0;
  virtual void resourceSize(int64_t size) = 0;
  virtual void resourceMd5(const char* hex) = 0;
  virtual void resourceBundle(const char* bundleName) = 0;
  virtual void resourceNoupdate() = 0;
  virtual void resourceReadonly(bool readonly) = 0;
  virtual void resourceProcbin() = 0;
  virtual void endResource() = 0;

  virtual void startServers() = 0;
  virtual void serverEntry(const char* name, const char* address) = 0;
  virtual void endServers() = 0;

  // spanEnd is the offset of the "{" that opens the signature: the text
  // before it is what the signature covers.
  virtual void signature(const char* package, const char* keyType, const char* hex,
                         size_t spanEnd) = 0;

  // Records a syntax or action error; position is the offset in the text.
  virtual void report(const char* message, int line, int column, size_t position) = 0;

 protected:
  // Stops the parse after the running action with message (cut to 95
  // characters), reported at the current line and column.
  void raiseError(const char* message);

 private:
  friend class MetamapParser;
  friend bool parseMetamap(MetamapActions& actions, const char* text);
  MetamapParser* m_parser = nullptr;
};

// Outcome of a parse.
enum class MetamapOutcome : int32_t {
  kRunning = 0,
  kAccepted = 1,
  kSyntaxError = 2,
  kActionError = 5,
};

// Parses text (ends at its first zero byte) with actions as the receiver.
// One parse runs at a time in the process; others wait for it. True only
// when the text was accepted.
bool parseMetamap(MetamapActions& actions, const char* text);
