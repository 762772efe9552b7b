// A program the assert tests copy into a scratch folder and start there, so its
// "assertmessages.txt" lands in that folder, its switches are its own, and
// answers that end the program end only it.
//
// Usage: assertprobe <scenario> [answer] [switches...]
// The answer is the result every assert dialog gives.

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/assertreport.h"
#include "support/dialogtemplates.h"

namespace {

// Answers every dialog without showing it; "nested" asserts again from inside
// the dialog, as program code run by a dialog's message loop would.
class Answer : public VendrakDialogBackend {
 public:
  intptr_t result = 1;
  bool nested = false;

  intptr_t RunModal(const VendrakDialogTemplate&, VendrakDialogProc, intptr_t) override {
    if (nested) Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "inner.cpp", 7, nullptr, "%s", "again");
    return result;
  }
  VendrakDialogWindow* CreateModeless(const VendrakDialogTemplate&, VendrakDialogProc,
                                      intptr_t) override {
    return nullptr;
  }
  bool IsDialogThread() const override { return true; }
};

void assertAt(int line, const char* expression) {
  Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "probe.cpp", line, nullptr, "%s", expression);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const std::string scenario = argv[1];
  static Answer answer;
  if (argc > 2 && argv[2][0] != '-') answer.result = std::atoi(argv[2]);
  Vendrak_SetDialogBackend(&answer);

  if (scenario == "method") {
    Vendrak_SetAssertMethod(ASSERT_LOG_ONLY);
    return Vendrak_GetAssertMethod();
  }
  if (scenario == "log") {
    Vendrak_SetAssertMethod(ASSERT_LOG_ONLY);
    assertAt(12, "x > 0");
    Vendrak_SetAssertMethod(ASSERT_IGNORE);
    assertAt(13, "not logged");
    return 0;
  }
  if (scenario == "ignore") {
    // Answered "Ignore Always": the same file and line is skipped from then on.
    assertAt(20, "first");
    assertAt(20, "same place");
    assertAt(21, "another place");
    return 0;
  }
  if (scenario == "ignorelist") {
    // Answered "Ignore Always" at 200 places fills the list: the 201st is asked
    // about (and logged) every time.
    for (int line = 1; line <= 200; ++line) assertAt(line, "x");
    assertAt(201, "x");
    assertAt(201, "x");
    assertAt(200, "x");
    return 0;
  }
  if (scenario == "answer") {
    const int result =
        Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "probe.cpp", 30, nullptr, "%s", "answered");
    return 100 + result;
  }
  if (scenario == "nested") {
    answer.nested = true;
    assertAt(40, "outer");
    return 0;
  }
  return 2;
}
