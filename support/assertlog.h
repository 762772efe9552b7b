#pragma once
// The assert log "assertmessages.txt" (beside the program, else in the report
// fallback folder) and the parts of an assert report the log and the dialog
// share. Line ends reach the file as CR LF.

#include <string>
#include <string_view>

#include "support/assertreport.h"
#include "support/reporttext.h"

namespace vendrak {

inline constexpr const char* kAssertLogName = "assertmessages.txt";
inline constexpr const char* kAssertBanner =
    "<--------- Beginning report: not fixed --------->\n\n";

// "<program> caused an assert in\nmodule <program file>.\nRegisters:\n", the
// registers four to a line, then the call stack and the stack dump.
void appendAssertContext(ReportText& out, const VendrakAssertRegisters& registers,
                         const VendrakAssertCapture& capture);

// One report: the banner, the message, the system description, the context and
// the module list. A log that cannot be opened is skipped.
void logAssert(const char* message, const VendrakAssertRegisters& registers,
               const VendrakAssertCapture& capture);
// A report the dialog saves: the banner, the title and the text.
void logSavedReport(const std::string& title, const std::string& text);

// Every CR, LF and CR LF as CR LF.
std::string withCrLf(std::string_view text);

}  // namespace vendrak
