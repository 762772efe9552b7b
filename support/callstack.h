#pragma once
// Call stacks for crash and assert reports: capture (the unwinder, or the
// library's own frame-pointer walker with "-disableimagehlp"), the plain list of
// return addresses with their modules, the list translated into source lines,
// function names and argument words, and a raw stack dump.
//
// Addresses and stack words are 64 bits wide. Every writer is bounded by the
// buffer it is given and always leaves it terminated.

#include <cstddef>
#include <cstdint>

// The symbol engine: the unwinder and the debug-information reader. Binding
// cannot fail on this platform; the "-disableimagehlp" switch turns it off unless
// `force` is given, and then stacks come from frame pointers as a plain list.
bool Vendrak_LoadImagehlp(bool force);
void Vendrak_ReleaseImagehlp();
bool Vendrak_HasSourceLines();

// Captures the calling thread's stack. With `machineContext` (the ucontext_t of
// a fault) the unwinder starts at the faulting frame; without it at the caller of
// this function. The frame-pointer walker starts at framePointer with ip as frame
// 0. Up to maxWords stack words from stackPointer on are copied into stackCopy
// (the rest set to 0). Returns the number of words copied.
int Vendrak_WalkStack(uint64_t framePointer, uint64_t stackPointer, uint64_t ip, int skip,
                      uint64_t* frames, int maxFrames, int* frameCount, uint64_t* stackCopy,
                      int maxWords, int* wordCount, uint64_t* anchors,
                      void* machineContext = nullptr);

// "0x...(\"module path\"(build id)+offset)" or "0x...(Unknown)"; returns the
// length written.
size_t Vendrak_FormatAddress(char* text, size_t size, uint64_t address);

struct VendrakSourceLine {
  int lineNumber = 0;
  char fileName[1024] = {};
  uint64_t address = 0;
};
// False with error 0 when source lines are off, with ENOENT when the address has
// no line information.
bool Vendrak_GetSourceLine(uint64_t address, VendrakSourceLine* line, int* error);

// A bare file name from the compiler's own library headers is given the folder
// that holds it; any other path is copied unchanged. Returns the length written.
size_t Vendrak_TranslateSourcePath(char* out, size_t size, const char* path);

// Writes the plain list (when wanted, or when there are no source lines) and the
// translated list (when there are). Returns the length written.
size_t Vendrak_WriteCallStack(char* text, size_t size, int framesPerLine, int frameCount,
                              const uint64_t* frames, const uint64_t* anchors, bool plainWanted);

// The call stack with 8 frames a line and the plain list, then "Stack dump:".
size_t Vendrak_WriteStackDump(char* text, size_t size, int frameCount, const uint64_t* frames,
                              uint64_t stackPointer, int wordCount, const uint64_t* words,
                              const uint64_t* anchors);

// True unless [address, address + size) lies between the caller's stack pointer
// and the base of the calling thread's stack.
bool Vendrak_IsOutsideStack(uint64_t address, size_t size);
uint64_t Vendrak_GetStackPointer();
uint64_t Vendrak_GetStackBase();

namespace vendrak {

// Reads the "-disableimagehlp" and "-disableimagehlplines" options now; start-up
// calls it so that a fault handler never has to read the command line.
void readSymbolOptions();

// The number of argument words to show for a function, from its name.
int argumentCountFromName(const char* name);

}  // namespace vendrak
