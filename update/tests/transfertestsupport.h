#pragma once

// A package in a scratch folder for the target and transfer tests: a local
// root with an update map, a source folder, a worker that queues commands
// until the test runs them, and a monitor that records every report.

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "update/localfiles/nyramovejournal.h"
#include "update/md5context.h"
#include "update/model/nyracommandsink.h"
#include "update/model/nyramap.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace transfertest {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

// The login of every FTP peer of these tests. The FTP client reads it from
// the settings once per process, so all tests of one process share it.
constexpr const char* kFtpUser = "fetcher";
constexpr const char* kFtpPassword = "pw-7f3a9c";

inline void useFtpLogin() {
  ACE::init();
  setenv("QXNYRA_FTP_USER", kFtpUser, 1);
  setenv("QXNYRA_FTP_PASSWORD", kFtpPassword, 1);
}

struct Report {
  std::string name;
  int code;
  std::string text;
  int value;
};

class RecordingMonitor : public NyraProgressMonitor {
 public:
  void report(const char* name, NyraStatus* status) override {
    std::lock_guard guard(m_lock);
    m_reports.push_back({name, status->code, status->text, status->value});
  }
  std::vector<Report> reports() const {
    std::lock_guard guard(m_lock);
    return m_reports;
  }
  std::vector<int> codes() const {
    std::vector<int> codes;
    for (const Report& r : reports()) codes.push_back(r.code);
    return codes;
  }
  // The first report with that code; a report of code 0x7fff when none.
  Report find(int code) const {
    for (const Report& r : reports())
      if (r.code == code) return r;
    return {"", 0x7fff, "", 0};
  }

 private:
  mutable std::mutex m_lock;
  std::vector<Report> m_reports;
};

class QueueWorker : public NyraCommandSink {
 public:
  int post(int code, NyraTarget* target) override {
    std::lock_guard guard(m_lock);
    m_queue.emplace_back(code, target);
    return 0;
  }
  bool isStopRequested() const override { return m_stop.load(); }
  std::vector<std::pair<int, NyraTarget*>> take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_queue, {});
  }
  // Runs queued target commands (and the ones they post) until none is
  // left; map commands are returned.
  std::vector<int> runAll() {
    std::vector<int> mapCommands;
    for (auto batch = take(); !batch.empty(); batch = take())
      for (auto [code, target] : batch) {
        if (target)
          target->handleCommand(code);
        else
          mapCommands.push_back(code);
      }
    return mapCommands;
  }
  std::atomic<bool> m_stop{false};

 private:
  std::mutex m_lock;
  std::vector<std::pair<int, NyraTarget*>> m_queue;
};

inline std::string md5Text(const std::string& data) {
  Md5Context md5;
  md5.update(data.data(), data.size());
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  return text;
}

inline void makeReadOnly(const fs::path& path) {
  ::chmod(path.c_str(), 0444);
}

class PackageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_scratch.folder();
    m_local = m_root / "local";
    m_source = m_root / "src";
    fs::create_directories(m_local);
    fs::create_directories(m_source);
    m_manager.setLocalRootPath((m_local.string() + "/").c_str());
    m_manager.ensureMap();
    m_map = m_manager.map().get();
    m_run = &m_manager.run();
    ASSERT_NE(m_map, nullptr);
    m_platform = m_map->addPlatform("Win32", "w");
    NyraPackage* package = m_map->addPackage("pkg", m_platform, "1");
    package->m_rootPath = m_map->addPath("game");
    m_manager.setMonitor(&m_monitor);
    m_run->useCommandSink(&m_worker);
  }
  void TearDown() override {
    m_run->useCommandSink(nullptr);
    m_manager.setMonitor(nullptr);
  }

  fs::path inTarget(const std::string& name) const { return m_local / "game" / name; }
  fs::path inTransfer(const std::string& name) const { return m_local / "game" / "_xfer" / name; }

  // A resource whose entry describes data; name as the metamap writes it.
  NyraResource* resource(const std::string& name, const std::string& data) {
    NyraResource* entry = m_map->addResource(name.c_str(), "*", "1");
    entry->m_size = uint32_t(data.size());
    entry->setDigest(NyraDigest::kMd5, md5Text(data).c_str());
    return entry;
  }
  NyraTarget* target(NyraResource* entry) { return ensureTarget(&m_manager, entry); }
  // Writes the target's move down in the run's journal, as a run does
  // before it moves anything.
  void recordMove(NyraTarget* t) {
    ASSERT_TRUE(m_run->journal().recordMoves({{t->transferPath(), t->targetPath()}}));
  }

  // Appends a transfer task for a source address text.
  NyraTransferTask* addSource(const std::string& text) {
    NyraLocatorPlatform* link =
        m_map->linkLocatorPlatform(m_platform, m_map->addUri(text.c_str()), "");
    NyraTransferTask* task = createTransferTask(link, false, false);
    if (task) {
      std::lock_guard guard(m_run->taskLock());
      m_run->m_transferTasks.emplace_back(task);
    }
    return task;
  }
  std::string fileSource(const fs::path& folder) const {
    return "file://\"" + folder.string() + "\"";
  }

  testsupport::TempFolder m_scratch;
  fs::path m_root, m_local, m_source;
  NyraManager m_manager;
  NyraMap* m_map = nullptr;  // held by the manager
  NyraRun* m_run = nullptr;
  NyraPlatform* m_platform = nullptr;
  RecordingMonitor m_monitor;
  QueueWorker m_worker;
};

}  // namespace transfertest
