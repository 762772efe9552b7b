#pragma once

// A package folder for the metamap loading tests: a local root, a file source
// folder, the package's public key in the current folder (where the builder
// looks for it), and signed metamap archives written on demand.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/model/nyramap.h"
#include "update/model/nyratarget.h"
#include "update/nyramanager.h"
#include "update/tests/transfertestsupport.h"

namespace maploadtest {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;
using transfertest::md5Text;
using transfertest::RecordingMonitor;
using transfertest::Report;

inline const std::string kData = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";

// The statements every test metamap starts with; version and body vary.
inline std::string metamapText(const std::string& body, const std::string& version = "1.0",
                               const std::string& package = "nyrademo") {
  return "<?nyra version=\"" + version +
         "\"?>\n"
         "mime zip = \"application/zip\";\n"
         "mime patch = \"application/rtpatch\";\n"
         "platform win = \"Win32\";\n"
         "locator main { source \"http://127.0.0.1/pkg/\" }\n"
         "win package " +
         package + "[1.2] { locator main, attention \"news\" }\n" + body;
}

// An observer that keeps every status record its target passes on.
class StatusRecorder : public NyraTargetObserver {
 public:
  uint32_t flags() const override { return kWantsStatus; }
  void status(const NyraStatus& status) override {
    codes.push_back(status.code);
    texts.push_back(status.text);
  }
  std::vector<int> codes;
  std::vector<std::string> texts;
};

class MetamapFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_local = m_root / "local";
    m_source = m_root / "src";
    fs::create_directories(m_local);
    fs::create_directories(m_source);
    fs::copy_file(kData + "nyrademo.ElG", m_root / "nyrademo.ElG");
    m_manager.setPackageName("nyrademo");
    m_manager.setLocalRootPath((m_local.string() + "/").c_str());
    m_manager.setMonitor(&m_monitor);
  }

  // A signed archive holding the text under the package's ".mmm" name.
  static std::string signedArchive(const std::string& text) {
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", (kData + "nyrademo.ElG.key").c_str());
    EXPECT_TRUE(signedText.has_value());
    return mmzfixture::storedZip("nyrademo.mmm", signedText.value_or(""));
  }
  void writeLocal(const std::string& text) {
    writeText(m_local / "nyrademo.mmz", signedArchive(text));
  }
  void writeFetched(const std::string& text) {
    writeText(m_local / "_xfer" / "nyrademo.mmz", signedArchive(text));
  }

  testsupport::TempFolder m_scratch;
  fs::path m_root = m_scratch.folder();
  // The builder looks for the package's key in the current folder.
  testsupport::ScopedCurrentFolder m_current{m_root};
  fs::path m_local, m_source;
  NyraManager m_manager;
  RecordingMonitor m_monitor;
};

}  // namespace maploadtest
