// Whole update runs, each row a scenario: nyrahost loads libqxnyra.so and
// updates a package in a scratch folder from a file, HTTP (nginx) or FTP
// (pyftpdlib) source on loopback. Metamaps are signed with the committed test
// key; the patch library is the tests' stand-in.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/ftppeer.h"
#include "testsupport/nginxpeer.h"
#include "testsupport/tempfolder.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/tests/transfertestsupport.h"
#include "update/tests/upgradedoubletest.h"
#include "update/tests/ziptestsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;
using transfertest::md5Text;

const std::string kData = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";
constexpr const char* kFtpUser = "updater";
constexpr const char* kFtpPassword = "not-a-secret";

struct Callback {
  std::string name;
  int code;
  int value;
  std::string text;
};

// What nyrahost printed: every callback, and the result and error number of
// every update call.
struct HostRun {
  std::string output;
  std::vector<Callback> callbacks;
  std::vector<std::pair<int, int>> updates;

  int result() const { return updates.empty() ? -1 : updates.front().first; }
  int error() const { return updates.empty() ? -1 : updates.front().second; }
  const Callback& last() const {
    static const Callback none{"", 0x7fff, 0, ""};
    return callbacks.empty() ? none : callbacks.back();
  }
  // The first callback of that code and name (any name when empty).
  const Callback* find(int code, const std::string& name = "") const {
    for (const Callback& c : callbacks)
      if (c.code == code && (name.empty() || c.name == name)) return &c;
    return nullptr;
  }
};

HostRun parse(const std::string& output) {
  static const std::regex callback(
      "callback user=42 name=\"(.*)\" code=(-?\\d+) value=(-?\\d+) flag=\\d+ text=\"(.*)\"");
  static const std::regex update("QXNyra_UpdatePackage(Sync)? -> (\\d+) errno=(-?\\d+)");
  HostRun run;
  run.output = output;
  std::istringstream lines(output);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, callback))
      run.callbacks.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), m[4]});
    else if (std::regex_match(line, m, update))
      run.updates.emplace_back(std::stoi(m[2]), std::stoi(m[3]));
  }
  return run;
}

std::string shellQuoted(const std::string& text) {
  return "'" + text + "'";
}

std::string resourceLine(const std::string& name, const std::string& data,
                         const std::string& extra = "") {
  return "resource " + name + " { size " + std::to_string(data.size()) + ", md5 " + md5Text(data) +
         extra + " }\n";
}

std::string bundleLine(const std::string& id, const std::string& file, const std::string& data,
                       const std::string& mime, const std::string& kind) {
  return "bundle " + id + " { mime " + mime + ", name " + file + ", size " +
         std::to_string(data.size()) + ", md5 " + md5Text(data) + ", " + kind + " }\n";
}

std::string zipBytes(const ziptest::ZipBuilder& archive) {
  const std::vector<uint8_t> bytes = archive.finish();
  return std::string(bytes.begin(), bytes.end());
}

// Every file below a folder with its bytes (the transfer folder left out).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    if (it->path().filename() == "_xfer") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      files[fs::relative(it->path(), folder).string()] = readText(it->path());
  }
  return files;
}

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = m_scratch.folder();
    keys = root / "keys";
    served = root / "served";
    source = served / "pkg";
    local = root / "local";
    fs::create_directories(keys);
    fs::create_directories(source);
    fs::create_directories(local);
    fs::copy_file(kData + "nyrademo.ElG", keys / "nyrademo.ElG");
  }
  // The source kinds: a folder, nginx and pyftpdlib serving `served`.
  std::string fileSource() const { return "file://\"" + source.string() + "\""; }
  bool startHttp() { return m_nginx.start(root / "nginx", served); }
  std::string httpSource() const {
    return "http://127.0.0.1:" + std::to_string(m_nginx.port()) + "/pkg";
  }
  bool startFtp() {
    m_ftp = std::make_unique<testsupport::FtpPeer>(served, kFtpUser, kFtpPassword);
    return m_ftp->port() > 0;
  }
  std::string ftpSource() const {
    return "ftp://127.0.0.1:" + std::to_string(m_ftp->port()) + "/pkg";
  }

  // The package's metamap: its files and bundles, the source its locator
  // names, and the package version.
  static std::string metamap(const std::string& body, const std::string& locatorSource,
                             const std::string& version = "1.0") {
    return "<?nyra version=\"1.0\"?>\n"
           "mime zip = \"application/zip\";\n"
           "mime patch = \"application/rtpatch\";\n"
           "platform win = \"Win32\";\n"
           "locator main { source \"" +
           locatorSource + "\" }\nwin package nyrademo[" + version + "] { locator main }\n" + body;
  }
  // The metamap as the source offers it, signed with the package's key.
  void publish(const std::string& text,
               const std::string& privateKey = kData + "nyrademo.ElG.key") {
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", privateKey.c_str());
    ASSERT_TRUE(signedText.has_value());
    writeText(source / "nyrademo.mmz", mmzfixture::storedZip("nyrademo.mmm", *signedText));
  }
  std::string fileLocator() const {
    std::string path = source.string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return "file://" + path;
  }
  // A file offered by the source and, unless absent, also in place.
  void offer(const std::string& name, const std::string& data) { writeText(source / name, data); }

  // Runs nyrahost on the built library for package nyrademo in `local`.
  HostRun host(const std::string& arguments, const std::string& version = "1.0") {
    const std::string command =
        "QXNYRA_KEY_DIR=" + shellQuoted(keys.string()) +
        " QXNYRA_PATCH_DIR=" + shellQuoted(upgradedouble::folder("full")) +
        " UPGRADE_DOUBLE_LOG=" + shellQuoted((root / "double.log").string()) +
        " QXNYRA_FTP_USER=" + kFtpUser + " QXNYRA_FTP_PASSWORD=" + kFtpPassword + " " +
        shellQuoted(NYRAHOST_FILE) + " --library " + shellQuoted(QXNYRA_LIBRARY_FILE) +
        " --package nyrademo --version " + version + " --root " +
        shellQuoted(local.string() + "/") + " --wait 60 " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    return parse(output);
  }

  testsupport::TempFolder m_scratch;
  fs::path root, keys, served, source, local;

 private:
  testsupport::NginxPeer m_nginx;
  std::unique_ptr<testsupport::FtpPeer> m_ftp;
};

TEST_F(UpdateRun, UpToDateCheckOnlySucceeds) {
  for (const auto& [name, data] :
       {std::pair<std::string, std::string>{"a.txt", "alpha"}, {"sub/b.txt", "beta"}}) {
    offer(name, data);
    writeText(local / name, data);
  }
  publish(
      metamap(resourceLine("a.txt", "alpha") + resourceLine("sub\\b.txt", "beta"), fileLocator()));
  const HostRun run = host("--check --source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(run.last().code, 10);
  EXPECT_EQ(run.last().name, "nyrademo");
  EXPECT_EQ(run.last().text, "package update succeeded");
  EXPECT_EQ(run.find(26), nullptr);
}

class UpdateFrom : public UpdateRun, public testing::WithParamInterface<const char*> {};

TEST_P(UpdateFrom, AMissingAndAChangedFileAreFetchedAndMoved) {
  const std::string kind = GetParam();
  offer("a.txt", "alpha");
  // A file copy turns the metamap's backslash into a folder; HTTP and FTP
  // servers take the name as it is written.
  offer("new/b.txt", "beta");
  offer("new\\b.txt", "beta");
  offer("c.txt", "gamma, new");
  writeText(local / "a.txt", "alpha");
  writeText(local / "c.txt", "gamma, old");
  std::string address;
  if (kind == "file") {
    address = fileSource();
  } else if (kind == "http") {
    ASSERT_TRUE(startHttp());
    address = httpSource();
  } else {
    ASSERT_TRUE(startFtp());
    address = ftpSource();
  }
  publish(metamap(resourceLine("a.txt", "alpha") + resourceLine("new\\b.txt", "beta") +
                      resourceLine("c.txt", "gamma, new"),
                  kind == "file" ? fileLocator() : address));
  const HostRun run = host("--source " + shellQuoted(address));
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(run.last().code, 10) << run.output;
  EXPECT_NE(run.find(15, "new\\b.txt"), nullptr) << "verified after the transfer";
  EXPECT_NE(run.find(8, "new\\b.txt"), nullptr) << "moved into place";
  EXPECT_NE(run.find(8, "c.txt"), nullptr);
  EXPECT_EQ(run.find(8, "a.txt"), nullptr);
  EXPECT_EQ(readText(local / "new/b.txt"), "beta");
  EXPECT_EQ(readText(local / "c.txt"), "gamma, new");
  EXPECT_EQ(readText(local / "nyrademo.mmz"), readText(source / "nyrademo.mmz"));
  EXPECT_FALSE(fs::exists(local / "_xfer"));
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateFrom, testing::Values("file", "http", "ftp"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(UpdateRun, CheckOnlyWithAMissingFileFetchesNothing) {
  offer("a.txt", "alpha");
  offer("b.txt", "beta!");
  writeText(local / "a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha") + resourceLine("b.txt", "beta!"), fileLocator()));
  const HostRun run = host("--check --source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 3) << run.output;
  EXPECT_EQ(run.last().code, 26);
  EXPECT_EQ(run.last().value, 5);
  EXPECT_EQ(run.last().text, "package update needed. files=1, bytes=5, moves=0, autoextracts=0");
  EXPECT_EQ(run.find(3, "b.txt"), nullptr);
  EXPECT_FALSE(fs::exists(local / "b.txt"));
  EXPECT_FALSE(fs::exists(local / "_xfer"));
}

TEST_F(UpdateRun, ABootstrapBundleInPlaceNeedsABootstrapUpdate) {
  ziptest::ZipBuilder archive;
  archive.add("setup.bin", "setup");
  const std::string bytes = zipBytes(archive);
  writeText(local / "boot.zip", bytes);
  publish(metamap(bundleLine("boot", "boot.zip", bytes, "zip", "bootstrap"), fileLocator()));
  const HostRun run = host("--check --source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 4) << run.output;
  EXPECT_EQ(run.last().code, 18);
  EXPECT_EQ(run.last().text, "bootstrap update needed. files=0, bytes=0, moves=0, autoextracts=1");
}

TEST_F(UpdateRun, ACallbackAnsweringFalseCancels) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  // Callbacks 1 and 2 are the metamap's copy; 3 begins the copy of a.txt.
  const HostRun run = host("--cancel-after 3 --source " + shellQuoted(fileSource()));
  ASSERT_GE(run.callbacks.size(), 3u) << run.output;
  EXPECT_EQ(run.callbacks[2].code, 3);
  EXPECT_EQ(run.callbacks[2].name, "a.txt");
  EXPECT_EQ(run.result(), 0);
  EXPECT_EQ(run.error(), -18);
  ASSERT_NE(run.find(-9), nullptr);
  EXPECT_EQ(run.find(-9)->value, -18);
  EXPECT_FALSE(fs::exists(local / "a.txt"));
}

TEST_F(UpdateRun, AFailedMoveEndsTheRun) {
  offer("a.txt", "alpha");
  writeText(local / "a.txt" / "user.dat", "kept");  // a folder where the file belongs
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  const HostRun run = host("--source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -13);
  ASSERT_NE(run.find(-8), nullptr);
  ASSERT_NE(run.find(-9), nullptr);
  EXPECT_EQ(run.find(-9)->value, -13);
  EXPECT_EQ(run.find(-9)->text,
            "package update failed - a resource could not be moved to the target directory");
  EXPECT_EQ(readText(local / "a.txt" / "user.dat"), "kept");
}

TEST_F(UpdateRun, WithoutASourceTheStartIsRefusedAndTheNextWorks) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  const HostRun run = host("--then --source " + shellQuoted(fileSource()));
  ASSERT_EQ(run.updates.size(), 2u) << run.output;
  EXPECT_EQ(run.updates[0].first, 8);
  EXPECT_EQ(run.updates[1].first, 1);
  EXPECT_EQ(readText(local / "a.txt"), "alpha");
}

TEST_F(UpdateRun, ASecondStartWhileOneRunsIsBusy) {
  offer("a.txt", "alpha");
  publish(metamap(resourceLine("a.txt", "alpha"), fileLocator()));
  const HostRun run = host("--start-twice --source " + shellQuoted(fileSource()));
  ASSERT_EQ(run.updates.size(), 2u) << run.output;
  EXPECT_EQ(run.updates[0].first, 2);
  EXPECT_EQ(run.updates[1].first, 7);
  EXPECT_EQ(run.last().code, 10);
  EXPECT_EQ(readText(local / "a.txt"), "alpha");
}

struct RefusedCase {
  const char* label;
  int value;
  const char* text;
};

class RefusedMetamap : public UpdateRun, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMetamap, EndsTheRunAndLeavesEveryLocalFileAlone) {
  const RefusedCase& c = GetParam();
  writeText(local / "a.txt", "alpha");
  writeText(local / "b.txt", "beta, installed");
  offer("a.txt", "alpha, changed");
  offer("b.txt", "beta, new");
  offer("c.txt", "gamma");
  const std::string installed =
      metamap(resourceLine("a.txt", "alpha") + resourceLine("b.txt", "beta, new"), fileLocator());
  publish(installed);
  fs::copy_file(source / "nyrademo.mmz", local / "nyrademo.mmz");
  const std::string next =
      metamap(resourceLine("a.txt", "alpha, changed") + resourceLine("b.txt", "beta, new") +
                  resourceLine("c.txt", "gamma"),
              fileLocator());
  const std::string label = c.label;
  if (label == "tampered") {
    publish(next);
    std::string bytes = readText(source / "nyrademo.mmz");
    bytes.replace(bytes.find("c.txt"), 5, "d.txt");
    writeText(source / "nyrademo.mmz", bytes);
  } else if (label == "another_packages_key") {
    publish(next, std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/data/package.key");
  } else {
    publish(next);
    const std::string bytes = readText(source / "nyrademo.mmz");
    writeText(source / "nyrademo.mmz", bytes.substr(0, bytes.size() / 2));
  }
  const auto before = snapshot(local);
  const HostRun run = host("--source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), c.value);
  EXPECT_EQ(run.last().code, -9);
  EXPECT_EQ(run.last().value, c.value);
  EXPECT_EQ(run.last().text, c.text);
  EXPECT_EQ(run.find(3, "c.txt"), nullptr);
  EXPECT_EQ(snapshot(local), before);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateRun, RefusedMetamap,
    testing::Values(RefusedCase{"tampered", -22, "signature verification failed (fatal)"},
                    RefusedCase{"another_packages_key", -22,
                                "signature verification failed (fatal)"},
                    RefusedCase{"truncated", -20, "metamap load failed (fatal)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UpdateRun, AZipBundleIsExtractedIntoPlaceAndRemoved) {
  ziptest::ZipBuilder archive;
  archive.add("x.txt", "ex");
  archive.add("sub/y.txt", "why");
  const std::string bytes = zipBytes(archive);
  offer("data.zip", bytes);
  publish(metamap(bundleLine("data", "data.zip", bytes, "zip", "autoextract") +
                      resourceLine("x.txt", "ex", ", bundle data") +
                      resourceLine("sub\\y.txt", "why", ", bundle data"),
                  fileLocator()));
  HostRun run = host("--source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_NE(run.find(17, "unzip processing"), nullptr);
  EXPECT_EQ(readText(local / "x.txt"), "ex");
  EXPECT_EQ(readText(local / "sub/y.txt"), "why");
  EXPECT_FALSE(fs::exists(local / "data.zip"));
  // What the bundle brought is in place: nothing left to do.
  run = host("--check --source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 1) << run.output;
}

TEST_F(UpdateRun, AZipEntryThatLeavesTheRootStopsTheRun) {
  ziptest::ZipBuilder archive;
  archive.add("ok.txt", "ok");
  archive.add("../../escaped.txt", "escaped");
  const std::string bytes = zipBytes(archive);
  offer("evil.zip", bytes);
  publish(metamap(bundleLine("evil", "evil.zip", bytes, "zip", "autoextract") +
                      resourceLine("ok.txt", "ok", ", bundle evil"),
                  fileLocator()));
  const HostRun run = host("--source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 0) << run.output;
  EXPECT_EQ(run.error(), -14);
  EXPECT_EQ(run.last().text, "package update failed (bundle processing error)");
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));
  EXPECT_FALSE(fs::exists(local / "escaped.txt"));
  EXPECT_FALSE(fs::exists(local / "ok.txt"));
}

TEST_F(UpdateRun, APatchBundleGoesThroughThePatchLibrary) {
  writeText(local / "game.dat", "version 1.0");
  const std::string patch = upgradedouble::patch({{"game.dat", "version 1.1"}});
  offer("to11.pat", patch);
  publish(metamap(bundleLine("to11[1.1]", "to11.pat", patch, "patch", "autoextract from [1.0]") +
                      resourceLine("game.dat[1.1]", "version 1.1", ", bundle to11"),
                  fileLocator(), "1.1"));
  const HostRun run = host("--source " + shellQuoted(fileSource()), "1.0");
  EXPECT_EQ(run.result(), 1) << run.output;
  EXPECT_EQ(readText(local / "game.dat"), "version 1.1");
  EXPECT_FALSE(fs::exists(local / "to11.pat"));
  ASSERT_NE(run.find(16, "patch process"), nullptr);
  EXPECT_EQ(run.find(16, "patch process")->text, "1 patches: begin patch sequence");
  EXPECT_EQ(readText(root / "double.log"),
            "PatchFiles " + (local / "to11.pat").string() + " " + local.string() + "\n");
}

TEST_F(UpdateRun, ABootstrapIsHandedToThePatchLibrarysRestart) {
  ziptest::ZipBuilder archive;
  archive.add("setup.bin", "setup");
  const std::string bytes = zipBytes(archive);
  offer("boot.zip", bytes);
  publish(metamap(bundleLine("boot", "boot.zip", bytes, "zip", "bootstrap") +
                      resourceLine("setup.bin", "setup", ", bundle boot"),
                  fileLocator()));
  const HostRun run =
      host("--restart " + shellQuoted("game --updated") + " --source " + shellQuoted(fileSource()));
  EXPECT_EQ(run.result(), 4) << run.output;
  EXPECT_EQ(run.last().code, 18);
  EXPECT_EQ(run.last().text, "bootstrap update is needed");
  EXPECT_EQ(readText(root / "double.log"), "PatchFilesWithRestart 1 game --updated\npair " +
                                               (local / "boot.zip").string() + " " +
                                               local.string() + "\n");
  EXPECT_TRUE(fs::exists(local / "boot.zip"));
  EXPECT_FALSE(fs::exists(local / "setup.bin"));
}

}  // namespace
