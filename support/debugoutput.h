#pragma once
// Debug output and the small process-level aids of the support library: the
// debugger test, the breakpoint trap, the error box, ending the program, the
// floating-point exception mode and the outside debug helper.

#include <cstdint>

// Sends the text to the debug output (standard error on this platform, where
// debuggers and log collectors read it).
void Vendrak_DebugOutput(const char* text);
bool Vendrak_IsDebuggerPresent();
int Vendrak_GetLibraryVersion();

// Raises the abort signal; should that return, ends the process at once with
// exit code 3 without running exit handlers.
[[noreturn]] void Vendrak_AbortProgram();
// The text to debug output and in a message box captioned "Vendrak".
void Vendrak_ErrorBox(const char* text);

// Unmasks the divide-by-zero and invalid-operation exceptions of the calling
// thread with "-fpufussy" (and without "-fpunofussy"), masks them otherwise.
void Vendrak_SetFpuMode();

// Loads the outside debug helper ("DebugHelper.dll", or "DebugHelperOld.dll"
// when useNewHelper is false), calls its DebugFunc1 with the number and ends the
// program. Missing library or export: an error box, then the end all the same.
[[noreturn]] void Vendrak_RunDebugHelper(int32_t number, bool useNewHelper);

namespace vendrak {

// A breakpoint trap: stops in an attached debugger, otherwise takes the
// unhandled-exception path.
void debugBreak();

}  // namespace vendrak
