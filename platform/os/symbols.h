#pragma once
// Loaded modules, stack walks and symbol names.
//
// The module table and the two walkers are safe inside a fault handler: they read
// /proc/self/maps with plain system calls into fixed buffers and touch memory only
// through guarded reads, so they work while the heap or the loader is in a bad
// state. Names and source lines need the heap (libdw, demangling); a fault report
// asks for them in an isolated copy of the process (os::runIsolated).

#include <cstddef>
#include <cstdint>

namespace os {

constexpr size_t kModulePathSize = 512;

// A mapped file: from its first mapping (file offset 0) to the end of the last
// adjoining mapping of the same file.
struct ModuleInfo {
  uint64_t base = 0;
  uint64_t end = 0;
  char path[kModulePathSize] = {};
};

// The module containing the address; false when it lies in none.
bool findModule(uint64_t address, ModuleInfo& module);

// Calls visit for every module in address order until it returns false.
void forEachModule(bool (*visit)(const ModuleInfo& module, void* arg), void* arg);

// The module's GNU build-id as lower-case hex, read from its ELF headers in
// memory. Returns the number of digits written (0 when there is none or the text
// would not fit into `size` bytes with its terminator).
size_t moduleBuildId(uint64_t base, char* hex, size_t size);

// Walks with libunwind. From a ucontext_t of a fault (`machineContext`) the first
// frame is the faulting instruction; without one the walk starts at the caller of
// this function. `anchors[k]` is the stack address holding the return address
// frames[k] was read from (0 for the first frame). Returns the frames recorded.
int walkStackUnwind(void* machineContext, int skip, uint64_t* frames, uint64_t* anchors,
                    int maxFrames);

// Follows saved frame pointers from `framePointer`: frame 0 is `ip`, then the
// return address beside each saved frame pointer while the chain stays on the
// calling thread's stack, above `stackPointer`, and keeps going up.
int walkStackFramePointers(uint64_t framePointer, uint64_t stackPointer, uint64_t ip, int skip,
                           uint64_t* frames, uint64_t* anchors, int maxFrames);

// The demangled name of the function containing the address (libdw, else the
// dynamic symbol table) and the address's distance from its start.
struct SymbolInfo {
  char name[2048] = {};
  uint64_t displacement = 0;
};
bool symbolName(uint64_t address, SymbolInfo& symbol);

struct SourceLine {
  char file[1024] = {};
  int line = 0;
};
bool sourceLine(uint64_t address, SourceLine& source);

// Demangles a C++ symbol name into `out` (cut to fit); false, with the name copied
// unchanged, when it is not a mangled name.
bool demangle(const char* name, char* out, size_t size);

}  // namespace os
