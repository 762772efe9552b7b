#include "update/nyralibrary.h"

#include <ace/Log_Msg.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "update/model/nyramap.h"
#include "update/nyramanager.h"

// Each test runs in a process of its own, so the one library state starts
// fresh every time.
namespace {

struct Call {
  int user;
  std::string name;
  int code;
  int value;
  int flag;
  std::string text;
};

std::vector<Call> g_calls;
unsigned char g_answer = 1;
int g_destroyResult = -1;

unsigned char recordCall(int user, const char* name, int* code, int* value, char* flag,
                         const char* text) {
  g_calls.push_back({user, name, *code, *value, *flag, text});
  *flag = 9;  // the library must not read this back
  return g_answer;
}

unsigned char destroyFromInside(int, const char*, int*, int*, char*, const char*) {
  g_destroyResult = NyraLibrary::instance().destroy();
  return 1;
}

void report(const char* name, int code, uint8_t flag, const char* text, int value) {
  NyraStatus status;
  status.code = code;
  status.flag = flag;
  status.text = text;
  status.value = value;
  NyraLibrary::instance().monitor().report(name, &status);
  EXPECT_EQ(status.flag, flag);
}

TEST(Library, ReportsReachTheHostWithItsUserValue) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  ASSERT_EQ(library.setProgressMonitorCallback(recordCall, 77), 1);
  report("pkg", 5, 1, "verified", 0);
  report(nullptr, -9, 0, nullptr, -18);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].user, 77);
  EXPECT_EQ(g_calls[0].name, "pkg");
  EXPECT_EQ(g_calls[0].code, 5);
  EXPECT_EQ(g_calls[0].flag, 1);
  EXPECT_EQ(g_calls[0].text, "verified");
  EXPECT_EQ(g_calls[1].name, "");
  EXPECT_EQ(g_calls[1].text, "");
  EXPECT_EQ(g_calls[1].value, -18);
  // Requester reports are not for the host.
  NyraStatus status;
  library.monitor().reportRequester(nullptr, &status);
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST(Library, ANullFunctionStopsReports) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  ASSERT_EQ(library.setProgressMonitorCallback(recordCall, 1), 1);
  EXPECT_EQ(library.manager()->monitor(), &library.monitor());
  ASSERT_EQ(library.setProgressMonitorCallback(nullptr, 0), 1);
  EXPECT_EQ(library.manager()->monitor(), nullptr);
  report("pkg", 5, 0, "x", 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST(Library, AFalseAnswerCancelsTheRun) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  library.manager()->ensureMap();
  g_answer = 0;
  ASSERT_EQ(library.setProgressMonitorCallback(recordCall, 1), 1);
  EXPECT_EQ(library.manager()->run().monitor(), &library.monitor());
  report("pkg", 2, 0, "begin verify", 10);
  EXPECT_EQ(library.manager()->run().m_cancelCounter.load(), 1);
}

TEST(Library, DestroyFromInsideTheCallbackIsRefused) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  ASSERT_EQ(library.setProgressMonitorCallback(destroyFromInside, 0), 1);
  report("pkg", 5, 0, "x", 0);
  EXPECT_EQ(g_destroyResult, 7);
  EXPECT_NE(library.manager(), nullptr);
  EXPECT_EQ(library.destroy(), 1);
  EXPECT_EQ(library.manager(), nullptr);
}

TEST(Library, DestroyCancelsAnActiveRunAndWaitsForItsEnd) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  NyraManager* manager = library.manager();
  NyraRun& run = manager->run();
  run.m_runMode = 1;  // a run handed to the worker threads
  std::atomic<bool> sawCancel{false};
  // Stands in for the worker: it ends the run once asked to stop. Clearing
  // the mode is its last touch of the run.
  std::thread worker([&] {
    run.wakeEvent().wait();
    sawCancel = run.m_cancelCounter > 0;
    manager->runEndEvent().set();
    run.m_runMode = 0;
  });
  EXPECT_EQ(library.destroy(), 1);
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(library.manager(), nullptr);
  worker.join();
}

// Each of the two functions is only ever installed with its own user value.
unsigned char expectsOne(int user, const char*, int*, int*, char*, const char*) {
  if (user != 1) ADD_FAILURE() << "user " << user;
  return 1;
}

unsigned char expectsTwo(int user, const char*, int*, int*, char*, const char*) {
  if (user != 2) ADD_FAILURE() << "user " << user;
  return 1;
}

// Reports on one thread while the host swaps its function and value on
// another: every call pairs a function with its own value, and the settings
// race with nothing (this test is meant for the thread sanitizer too).
TEST(Library, HostFunctionAndValueChangeTogether) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  library.manager()->ensureMap();
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    while (!stop) {
      NyraStatus status;
      status.code = 1;
      library.monitor().report("pkg", &status);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    library.setProgressMonitorCallback(i % 2 ? expectsOne : expectsTwo, i % 2 ? 1 : 2);
    library.setPackageName("pkg");
    library.setLocalRootPath("C:\\root");
    if (i % 100 == 0) library.setProgressMonitorCallback(nullptr, 0);
  }
  stop = true;
  reporter.join();
  EXPECT_EQ(library.destroy(), 1);
}

TEST(Library, TheVersionCallSilencesTheThreadsLog) {
  ACE_Log_Msg* log = ACE_LOG_MSG;
  log->set_flags(ACE_Log_Msg::STDERR);
  log->clr_flags(ACE_Log_Msg::SILENT);
  EXPECT_EQ(NyraLibrary::instance().getDllVersion(), 1);
  EXPECT_FALSE(log->flags() & ACE_Log_Msg::STDERR);
  EXPECT_TRUE(log->flags() & ACE_Log_Msg::SILENT);
}

TEST(Library, DestroyClearsTheHostFunction) {
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), 1);
  ASSERT_EQ(library.setProgressMonitorCallback(recordCall, 1), 1);
  ASSERT_EQ(library.destroy(), 1);
  report("pkg", 5, 0, "x", 0);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
