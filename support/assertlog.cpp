/*
 * Builds the text of one assert report and appends it to the assert log. logAssert joins the
 * banner, the message, the system description and the context that appendAssertContext writes into
 * a fixed ReportText. appendToLog then converts the line ends with withCrLf and writes the whole
 * report under one process-wide mutex, optionally followed by the module list. logSavedReport
 * takes the same path without the module list.
 */
#include "support/assertlog.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "support/callstack.h"
#include "support/crashreport.h"
#include "support/vendrakfile.h"

namespace vendrak {
namespace {

// Capacity of the buffer for registers, call stack and stack dump; the room tests of each writer
// stop output before it overflows.
constexpr size_t kContextSize = 50056;
constexpr size_t kDescriptionSize = 4096;
// Registers are written while more than this much room remains.
constexpr size_t kRegisterRoom = 20;

// Two threads asserting at once write one report after the other.
std::mutex& logMutex() {
  // A function-local static, so the mutex exists before the first assert, whenever that comes.
  static std::mutex mutex;
  return mutex;
}

void appendToLog(const std::string& text, bool withModules) {
  std::lock_guard lock(logMutex());
  // Written through to the disk once the report is complete, not line by line.
  const int fd = openReportFile(kAssertLogName, false);
  // A negative descriptor means the log could not be opened; the report is then dropped without
  // notice.
  if (fd < 0) return;
  const std::string converted = withCrLf(text);
  os::writeFully(fd, converted.data(), converted.size());
  if (withModules) Vendrak_WriteModuleList(fd);
  fdatasync(fd);
  close(fd);
}

}  // namespace

std::string withCrLf(std::string_view text) {
  // Room for every byte to become two, so the conversion always happens.
  std::vector<char> buffer(2 * text.size() + 2);
  text.copy(buffer.data(), text.size());
  buffer[text.size()] = '\0';
  Vendrak_ConvertToCRLF(buffer.data(), buffer.size());
  // The result is read up to the first NUL, so text holding a NUL is cut there.
  return std::string(buffer.data());
}

void appendAssertContext(ReportText& out, const VendrakAssertRegisters& registers,
                         const VendrakAssertCapture& capture) {
  const std::string program = os::programPath();
  const char* fileName = Vendrak_GetFileName(program.c_str());
  const std::string_view name(fileName);
  // The program name without its last extension: "tool.bin" prints "tool"; with no dot, rfind
  // gives npos and the whole name stays.
  out.appendf("%.*s caused an assert in\n",
              static_cast<int>(name.substr(0, name.rfind('.')).size()), fileName);
  out.appendf("module %s.\n", fileName);
  out.append("Registers:\n");
  // Each entry such as "RAX=0000000000000000 " takes 21 characters, so registers stop once 20 or
  // fewer remain; i % 4 == 3 ends every fourth with a line end.
  for (int i = 0; i < VendrakAssertRegisters::kCount && out.room() > kRegisterRoom; ++i) {
    out.appendf("%s=%016lX%c", Vendrak_AssertRegisterNames[i],
                static_cast<unsigned long>(registers.values[i]), i % 4 == 3 ? '\n' : ' ');
  }
  // The dump writes straight into the free tail; room() + 1 includes the terminator's byte, and
  // commit advances the text by what was written.
  const size_t written = Vendrak_WriteStackDump(
      out.tail(), out.room() + 1, capture.frameCount, capture.frames, capture.stackPointer,
      capture.wordCount, capture.stackWords, capture.anchors);
  out.commit(written);
}

void logAssert(const char* message, const VendrakAssertRegisters& registers,
               const VendrakAssertCapture& capture) {
  // Five empty lines set each report apart from the one before.
  std::string text = "\n\n\n\n\n";
  text += kAssertBanner;
  text += message;
  text += "\n\tSystem Configuration:\n\n";
  char description[kDescriptionSize];
  text += Vendrak_DescribeSystem(description, sizeof(description));
  std::vector<char> context(kContextSize);
  ReportText out(context.data(), context.size());
  appendAssertContext(out, registers, capture);
  text += "\n";
  text += out.text();
  appendToLog(text, true);
}

void logSavedReport(const std::string& title, const std::string& text) {
  appendToLog("\n\n\n\n\n" + std::string(kAssertBanner) + title + "\n\n" + text, false);
}

}  // namespace vendrak
