/*
 * Implements the process-level aids on top of the platform: text goes to standard error through
 * raw writes, and the debugger test reads the tracer field of the process status. The debug helper
 * ends through the abort path whether or not its library or function was found.
 */
#include "support/debugoutput.h"

#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/os/messagebox.h"
#include "platform/os/modules.h"
#include "support/switches.h"

void Vendrak_DebugOutput(const char* text) {
  if (text == nullptr) return;
  size_t left = std::strlen(text);
  // write may take only part of the text, so the loop resumes after the written bytes and gives up
  // on an error or a zero-byte write.
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

bool Vendrak_IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field holds the tracer's process id, or 0 when nothing traces the process; the offset 10
    // skips the label.
    if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

int Vendrak_GetLibraryVersion() {
  return 1000;
}

void Vendrak_AbortProgram() {
  std::raise(SIGABRT);
  _exit(3);
}

void Vendrak_ErrorBox(const char* text) {
  Vendrak_DebugOutput(text);
  os::messageBox(text != nullptr ? text : "", "Vendrak", os::kButtonsOk);
}

void Vendrak_SetFpuMode() {
  // Static, so the switch is read only on the first call; every later call applies that same
  // answer to the calling thread.
  static const bool fussy = Vendrak_GetSwitchFlag("FpuFussy", 0, false, "-fpufussy", "-fpunofussy");
  if (fussy) {
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
  } else {
    fedisableexcept(FE_DIVBYZERO | FE_INVALID);
  }
}

void Vendrak_RunDebugHelper(int32_t number, bool useNewHelper) {
  os::Module helper = os::loadModule(useNewHelper ? "DebugHelper.dll" : "DebugHelperOld.dll");
  if (!helper) {
    Vendrak_ErrorBox("Couldn't find library 'debughelper.dll'\n");
    Vendrak_AbortProgram();
  }
  using DebugFunction = void (*)(int32_t);
  auto function = reinterpret_cast<DebugFunction>(helper.findExport("DebugFunc1"));
  if (function == nullptr) {
    Vendrak_ErrorBox("Couldn't find function 'DebugFunc1'\n");
  } else {
    function(number);
  }
  helper.unload();
  Vendrak_AbortProgram();
}

namespace vendrak {

void debugBreak() {
  std::raise(SIGTRAP);
}

}  // namespace vendrak
