// The exported interface as a host sees it: libqxnyra.so loaded with dlopen
// and its functions found by name.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/command.h"
#include "update/qxnyra.h"

namespace {

// Loads the library for each test with RTLD_NOW, so an unresolved symbol fails the load here, and
// with RTLD_LOCAL, so its symbols are not offered to libraries loaded later.
class Exports : public testing::Test {
 protected:
  void SetUp() override {
    m_library = dlopen(QXNYRA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
  }

  // Looks a name up with dlsym and casts it to the given function pointer type. dlsym knows only
  // the name, so matching the signature is up to the caller, and a missing name is recorded as a
  // failure but still returned as null.
  template <typename Function>
  Function bind(const char* name) {
    void* symbol = dlsym(m_library, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function>(symbol);
  }

  // A text export called with a null text, checking result and errno.
  void expectRefusesNull(const char* name) {
    // errno is cleared first, so the check sees only a value set by the call itself.
    errno = 0;
    EXPECT_EQ(bind<int (*)(const char*)>(name)(nullptr), 0) << name;
    EXPECT_EQ(errno, 22) << name;
  }

  void* m_library = nullptr;
};

using Call0 = int (*)();
using CallText = int (*)(const char*);
using CallBuffer = int (*)(char*, int*);
using CallInt = int (*)(int);
using CallMonitor = int (*)(NyraProgressCallback, int);

// A progress callback that ignores every argument and answers 1.
unsigned char answerTrue(int, const char*, int*, int*, char*, const char*) {
  return 1;
}

// Before QXNyra_Initialize, only QXNyra_GetDLLVersion answers 1. Every other export listed, of
// each signature, returns 7.
TEST_F(Exports, EverythingButTheVersionCallWaitsForInitialize) {
  EXPECT_EQ(bind<Call0>("QXNyra_GetDLLVersion")(), 1);
  for (const char* name : {"QXNyra_Cancel", "QXNyra_Destroy", "QXNyra_ResetLocalVerifies"})
    EXPECT_EQ(bind<Call0>(name)(), 7) << name;
  for (const char* name :
       {"QXNyra_SetLocalRootPath", "QXNyra_SetPackageName", "QXNyra_SetPackageVersion",
        "QXNyra_SetRestartCommandLine", "QXNyra_SetServerPriority", "QXNyra_SetSourceURI"})
    EXPECT_EQ(bind<CallText>(name)("x"), 7) << name;
  char buffer[8];
  int length = sizeof buffer;
  EXPECT_EQ(bind<CallBuffer>("QXNyra_GetNyraVersion")(buffer, &length), 7);
  EXPECT_EQ(bind<CallBuffer>("QXNyra_GetPackageAttention")(buffer, &length), 7);
  EXPECT_EQ(bind<CallMonitor>("QXNyra_SetProgressMonitorCallback")(answerTrue, 0), 7);
  EXPECT_EQ(bind<CallInt>("QXNyra_UpdatePackage")(0), 7);
  EXPECT_EQ(bind<CallInt>("QXNyra_UpdatePackageSync")(1), 7);
}

// Initialize and Destroy each succeed once and return 7 when repeated. After a Destroy, a new
// Initialize succeeds again and Cancel then returns 1.
TEST_F(Exports, InitializeOnceUntilDestroyed) {
  auto initialize = bind<Call0>("QXNyra_Initialize");
  auto destroy = bind<Call0>("QXNyra_Destroy");
  EXPECT_EQ(initialize(), 1);
  EXPECT_EQ(initialize(), 7);
  EXPECT_EQ(destroy(), 1);
  EXPECT_EQ(destroy(), 7);
  EXPECT_EQ(initialize(), 1);
  EXPECT_EQ(bind<Call0>("QXNyra_Cancel")(), 1);
  EXPECT_EQ(destroy(), 1);
}

TEST_F(Exports, VersionIsCutToTheHostsBuffer) {
  ASSERT_EQ(bind<Call0>("QXNyra_Initialize")(), 1);
  auto version = bind<CallBuffer>("QXNyra_GetNyraVersion");
  struct {
    int size;
    const char* text;
  } const cases[] = {{1, ""}, {3, "1."}, {64, "1.0"}};
  for (const auto& c : cases) {
    char buffer[64];
    int length = c.size;
    EXPECT_EQ(version(buffer, &length), 1) << c.size;
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(length, int(std::string(c.text).size()));
  }
  // A zero length is refused with 0 and errno 22, and the buffer keeps "abc". A null length
  // pointer or a null buffer also returns 0.
  char buffer[4] = "abc";
  int length = 0;
  errno = 0;
  EXPECT_EQ(version(buffer, &length), 0);
  EXPECT_EQ(errno, 22);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(version(buffer, nullptr), 0);
  EXPECT_EQ(version(nullptr, &length), 0);
}

// With no package named, the attention text is empty with length 0, and ResetLocalVerifies returns
// 5 instead of 1.
TEST_F(Exports, NoPackageYetGivesNoAttentionAndNoMap) {
  ASSERT_EQ(bind<Call0>("QXNyra_Initialize")(), 1);
  char buffer[16] = "junk";
  int length = sizeof buffer;
  EXPECT_EQ(bind<CallBuffer>("QXNyra_GetPackageAttention")(buffer, &length), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(bind<Call0>("QXNyra_ResetLocalVerifies")(), 5);
}

// These four setters refuse a null text. The local root path, the restart command line and the
// progress callback accept null and return 1.
TEST_F(Exports, NullTextsAreRefusedWhereATextIsNeeded) {
  ASSERT_EQ(bind<Call0>("QXNyra_Initialize")(), 1);
  for (const char* name : {"QXNyra_SetPackageName", "QXNyra_SetPackageVersion",
                           "QXNyra_SetServerPriority", "QXNyra_SetSourceURI"})
    expectRefusesNull(name);
  EXPECT_EQ(bind<CallText>("QXNyra_SetLocalRootPath")(nullptr), 1);
  EXPECT_EQ(bind<CallText>("QXNyra_SetRestartCommandLine")(nullptr), 1);
  EXPECT_EQ(bind<CallMonitor>("QXNyra_SetProgressMonitorCallback")(nullptr, 0), 1);
}

// The source address is not checked when it is set; both update calls then return 8.
TEST_F(Exports, ABogusSourceIsAcceptedAndThenRefusedByTheUpdate) {
  ASSERT_EQ(bind<Call0>("QXNyra_Initialize")(), 1);
  EXPECT_EQ(bind<CallText>("QXNyra_SetPackageName")("pkg"), 1);
  EXPECT_EQ(bind<CallText>("QXNyra_SetSourceURI")("not an address"), 1);
  EXPECT_EQ(bind<CallMonitor>("QXNyra_SetProgressMonitorCallback")(answerTrue, 3), 1);
  EXPECT_EQ(bind<CallInt>("QXNyra_UpdatePackageSync")(1), 8);
  EXPECT_EQ(bind<CallInt>("QXNyra_UpdatePackage")(0), 8);
  // The refused start left the map idle and loaded nothing.
  EXPECT_EQ(bind<Call0>("QXNyra_ResetLocalVerifies")(), 1);
  EXPECT_EQ(bind<Call0>("QXNyra_Destroy")(), 1);
}

// Neither a decorated name nor a mangled C++ symbol resolves. The defined dynamic symbols must
// equal the sixteen names below.
TEST_F(Exports, OnlyTheSixteenPlainNamesAreExported) {
  EXPECT_EQ(dlsym(m_library, "_QXNyra_Cancel@0"), nullptr);
  EXPECT_EQ(dlsym(m_library, "_ZN11NyraLibrary8instanceEv"), nullptr);
  int exitCode = -1;
  // nm -D --defined-only prints one defined dynamic symbol per line, with the name as the last
  // word.
  std::istringstream lines(
      testsupport::commandOutput("nm -D --defined-only '" QXNYRA_LIBRARY_FILE "'", &exitCode));
  EXPECT_EQ(exitCode, 0);
  std::set<std::string> names;
  for (std::string text; std::getline(lines, text);) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    names.insert(text.substr(text.rfind(' ') + 1));
  }
  const std::set<std::string> expected = {"QXNyra_Cancel",
                                          "QXNyra_Destroy",
                                          "QXNyra_GetDLLVersion",
                                          "QXNyra_GetNyraVersion",
                                          "QXNyra_GetPackageAttention",
                                          "QXNyra_Initialize",
                                          "QXNyra_ResetLocalVerifies",
                                          "QXNyra_SetLocalRootPath",
                                          "QXNyra_SetPackageName",
                                          "QXNyra_SetPackageVersion",
                                          "QXNyra_SetProgressMonitorCallback",
                                          "QXNyra_SetRestartCommandLine",
                                          "QXNyra_SetServerPriority",
                                          "QXNyra_SetSourceURI",
                                          "QXNyra_UpdatePackage",
                                          "QXNyra_UpdatePackageSync"};
  // Exact set equality, so one export too many fails as surely as one too few.
  EXPECT_EQ(names, expected);
}

}  // namespace
