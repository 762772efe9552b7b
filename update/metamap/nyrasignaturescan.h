#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "update/metamap/nyraparser.h"

// The first pass over a metamap text: the whole grammar, with actions that
// build nothing. It finds the signature statement, so that the signature is
// checked before any of the text becomes entries (building an unsigned text
// of a few megabytes of indexed sources would take gigabytes), and it meets
// every syntax error the building parse would meet, which it passes to the
// given receiver of error reports.
class NyraSignatureScan final : public MetamapActions {
 public:
  struct Signature {
    std::string package;  // the identifier before "signature"
    std::string keyType;
    std::string hex;
    size_t spanEnd = 0;  // offset of its "{"; 0 while none was read
    // Only the text before the signature is signed: any statement after it
    // makes the signature worthless.
    bool statementAfter = false;
  };

  explicit NyraSignatureScan(MetamapActions& errors) : m_errors(errors) {}

  // True when the text was accepted.
  bool scan(const char* text) { return parseMetamap(*this, text); }
  const Signature& found() const { return m_signature; }

  void setVersion(const char*, const char*) override {}
  void addMime(const char*, const char*) override { statement(); }
  void addPlatform(const char*, const char*) override { statement(); }
  void nyraSource(const char*, const char*) override { statement(); }
  void endNyra() override {}
  void startLocator(const char*) override { statement(); }
  void plainSource(const char*, const char*) override {}
  void indexedSource(const char*, const char*) override {}
  void peerSource(const char*, bool, const char*) override {}
  void romSource(const char*, const char*) override {}
  void endLocator() override {}
  void startPackage(const char*, const char*, const char*) override { statement(); }
  void packageLocator(const char*, bool) override {}
  void packageMailto(const char*, const char*) override {}
  void packageText(PackageText, const char*) override {}
  void endPackage() override {}
  void startBundle(const char*, const char*, const char*) override { statement(); }
  void bundleMime(const char*) override {}
  void bundleName(const char*) override {}
  void bundleMd5(const char*) override {}
  void bundleSize(int64_t) override {}
  void bundleNoupdate() override {}
  void bundleKind(bool, const char*, int64_t) override {}
  void endBundle() override {}
  void startResource(const char*, const char*, const char*) override { statement(); }
  void resourceSize(int64_t) override {}
  void resourceMd5(const char*) override {}
  void resourceBundle(const char*) override {}
  void resourceNoupdate() override {}
  void resourceReadonly(bool) override {}
  void resourceProcbin() override {}
  void endResource() override {}
  void startServers() override { statement(); }
  void serverEntry(const char*, const char*) override {}
  void endServers() override {}
  void signature(const char* package, const char* keyType, const char* hex,
                 size_t spanEnd) override;
  void report(const char* message, int line, int column, size_t position) override {
    m_errors.report(message, line, column, position);
  }

 private:
  void statement() {
    if (m_signature.spanEnd != 0) m_signature.statementAfter = true;
  }

  MetamapActions& m_errors;
  Signature m_signature;
};
