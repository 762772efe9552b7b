/*
 * Maps addresses in this process to modules, build ids, symbol names and source lines, and walks
 * stacks. forEachModule reads /proc/self/maps through a fixed buffer and merges contiguous
 * mappings of one file into a module; findModule searches those modules, and moduleBuildId reads
 * the ELF headers at a module's base through readMemory. symbolName and sourceLine share one
 * elfutils session behind a mutex, renewed when an address misses, and symbolName falls back to
 * dladdr. The two stack walkers, one through libunwind and one following saved frame pointers,
 * both drop `skip` frames and can record for each frame the stack slot that held its return
 * address.
 */
#include "platform/os/symbols.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <libunwind.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/bytes.h"
#include "platform/os/faults.h"

namespace os {
namespace {

// Copies a text into a fixed buffer, cut to fit.
void copyText(char* out, size_t size, const char* text, size_t length) {
  if (size == 0) return;
  // The copy is cut to size - 1 bytes and always ends in a NUL: size 4 and "hello" give "hel";
  // size 0 writes nothing.
  const size_t n = length < size - 1 ? length : size - 1;
  memcpy(out, text, n);
  out[n] = '\0';
}

// Reads /proc/self/maps line by line through a fixed buffer; no heap, so it can
// run inside a fault handler.
class MapsReader {
 public:
  // A failed open leaves m_fd at -1, so next returns false at once.
  MapsReader() { m_fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC); }
  ~MapsReader() {
    if (m_fd >= 0) close(m_fd);
  }
  // The next line without its line end; false at the end. Lines longer than the
  // buffer are skipped whole.
  bool next(const char*& line, size_t& length) {
    while (m_fd >= 0) {
      // Searches only the unread bytes between m_start and m_filled.
      if (char* end = static_cast<char*>(memchr(m_buffer + m_start, '\n', m_filled - m_start))) {
        line = m_buffer + m_start;
        length = static_cast<size_t>(end - line);
        m_start += length + 1;
        // The line that ends here is the tail of an over-long line whose start was dropped.
        if (m_skipping) {
          m_skipping = false;
          continue;
        }
        return true;
      }
      if (!refill()) return false;
    }
    return false;
  }

 private:
  bool refill() {
    // The buffer is full from its start with no newline, so its contents are dropped and the rest
    // of that line is skipped.
    if (m_start == 0 && m_filled == sizeof(m_buffer)) {
      m_skipping = true;  // a line longer than the buffer
      m_filled = 0;
    }
    // Moves the unread tail to the front so read appends after it.
    memmove(m_buffer, m_buffer + m_start, m_filled - m_start);
    m_filled -= m_start;
    m_start = 0;
    const ssize_t got = read(m_fd, m_buffer + m_filled, sizeof(m_buffer) - m_filled);
    if (got <= 0) return false;
    m_filled += static_cast<size_t>(got);
    return true;
  }

  int m_fd = -1;
  char m_buffer[4096];
  // Index of the first unread byte in m_buffer.
  size_t m_start = 0;
  // Count of valid bytes in m_buffer.
  size_t m_filled = 0;
  bool m_skipping = false;
};

// Accepts lowercase digits only and stops at the first other character, leaving `p` on it; no
// digits give 0.
uint64_t parseHex(const char*& p, const char* end) {
  uint64_t value = 0;
  for (; p < end; ++p) {
    const char c = *p;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

// Skips the rest of the current field and then the spaces, landing on the next field.
const char* skipField(const char* p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  return p;
}

struct MapsLine {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;
  const char* path = nullptr;  // null for anonymous and pseudo mappings
  size_t pathLength = 0;
};

// "start-end perms offset dev inode path"
MapsLine parseMapsLine(const char* line, size_t length) {
  // "7f00-7f10 r-xp 00000000 08:01 123 /usr/lib/x.so" gives start 0x7f00, end 0x7f10, offset 0 and
  // that path; the path runs to the line's end, so spaces inside it are kept.
  const char* end = line + length;
  const char* p = line;
  MapsLine out;
  out.start = parseHex(p, end);
  if (p < end && *p == '-') ++p;
  out.end = parseHex(p, end);
  p = skipField(p, end);  // to perms
  p = skipField(p, end);  // to offset
  out.offset = parseHex(p, end);
  p = skipField(p, end);  // to dev
  p = skipField(p, end);  // to inode
  p = skipField(p, end);  // to path
  // Only absolute paths count; names such as [heap] leave path null.
  if (p < end && *p == '/') {
    out.path = p;
    out.pathLength = static_cast<size_t>(end - p);
  }
  return out;
}

bool samePath(const ModuleInfo& module, const MapsLine& line) {
  // The module's path ends in a NUL while the maps text does not, so the lengths are compared
  // before the bytes.
  return line.path != nullptr && strlen(module.path) == line.pathLength &&
         memcmp(module.path, line.path, line.pathLength) == 0;
}

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtNote = 4;
constexpr uint32_t kNoteGnuBuildId = 3;
constexpr size_t kProgramHeaderSize = 56;
constexpr size_t kMaxProgramHeaders = 64;

// Looks for the build-id note in one note segment held in `notes`.
size_t buildIdFromNotes(ByteReader notes, char* hex, size_t size) {
  // Each note is three 32-bit words followed by its name and descriptor, each padded to a multiple
  // of 4 bytes.
  while (notes.remaining() >= 12) {
    const uint32_t nameSize = notes.u32le();
    const uint32_t descSize = notes.u32le();
    const uint32_t type = notes.u32le();
    const auto name = notes.take((uint64_t{nameSize} + 3) & ~uint64_t{3});
    const auto desc = notes.take((uint64_t{descSize} + 3) & ~uint64_t{3});
    // A note running past the bytes read ends the search.
    if (notes.failed()) return 0;
    // The name must be the 4 bytes "GNU" plus its NUL.
    if (type != kNoteGnuBuildId || nameSize != 4 || memcmp(name.data(), "GNU", 4) != 0) continue;
    // A 20-byte descriptor gives 40 digits and needs size of at least 41; a smaller buffer returns
    // 0 rather than a cut id.
    if (descSize * 2 + 1 > size) return 0;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < descSize; ++i) {
      hex[2 * i] = digits[desc[i] >> 4];
      hex[2 * i + 1] = digits[desc[i] & 15];
    }
    hex[descSize * 2] = '\0';
    return descSize * 2;
  }
  return 0;
}

std::mutex g_sessionLock;
// Shared by symbolName and sourceLine, touched only under g_sessionLock and made lazily by
// sessionModule.
Dwfl* g_session = nullptr;

Dwfl* newSession() {
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                           nullptr, nullptr};
  Dwfl* session = dwfl_begin(&callbacks);
  if (session == nullptr) return nullptr;
  if (dwfl_linux_proc_report(session, getpid()) != 0 ||
      dwfl_report_end(session, nullptr, nullptr) != 0) {
    dwfl_end(session);
    return nullptr;
  }
  return session;
}

// The module of the address in the libdw session; a miss renews the session once,
// since libraries may have been loaded after it was made. Caller holds the lock.
Dwfl_Module* sessionModule(uint64_t address) {
  if (g_session != nullptr) {
    if (Dwfl_Module* module = dwfl_addrmodule(g_session, address)) return module;
    // The old session is ended before a new one is made; if making it fails, g_session stays null
    // and the next call tries again.
    dwfl_end(g_session);
  }
  g_session = newSession();
  return g_session ? dwfl_addrmodule(g_session, address) : nullptr;
}

}  // namespace

// /lib/a.so at 1000-2000 with offset 0, followed by /lib/a.so at 2000-3000, gives one module
// 1000-3000. A module starts only at an offset-0 mapping of a file whose path fits
// kModulePathSize, a base of 0 means no module is pending, and visit returning false stops the
// walk.
void forEachModule(bool (*visit)(const ModuleInfo& module, void* arg), void* arg) {
  MapsReader maps;
  ModuleInfo current;
  const char* text = nullptr;
  size_t length = 0;
  while (maps.next(text, length)) {
    const MapsLine line = parseMapsLine(text, length);
    if (current.base != 0 && samePath(current, line) && line.start == current.end) {
      current.end = line.end;
      continue;
    }
    if (current.base != 0 && !visit(current, arg)) return;
    current = ModuleInfo{};
    // A line that cannot start a module leaves current cleared, so the mappings after it are not
    // merged into anything.
    if (line.path != nullptr && line.offset == 0 && line.pathLength < kModulePathSize) {
      current.base = line.start;
      current.end = line.end;
      copyText(current.path, sizeof(current.path), line.path, line.pathLength);
    }
  }
  // The last pending module is visited after the loop; its result no longer matters.
  if (current.base != 0) visit(current, arg);
}

bool findModule(uint64_t address, ModuleInfo& module) {
  // The state goes through the void pointer because the callback is a plain function pointer, to
  // which only a lambda without captures converts.
  struct Search {
    uint64_t address;
    ModuleInfo* found;
    bool hit;
  } search{address, &module, false};
  forEachModule(
      [](const ModuleInfo& candidate, void* arg) {
        auto& s = *static_cast<Search*>(arg);
        // Module ranges are half-open: end itself belongs to the next mapping.
        if (s.address < candidate.base || s.address >= candidate.end) return true;
        *s.found = candidate;
        s.hit = true;
        return false;
      },
      &search);
  return search.hit;
}

size_t moduleBuildId(uint64_t base, char* hex, size_t size) {
  uint8_t header[64];
  if (readMemory(base, header, sizeof(header)) != sizeof(header)) return 0;
  ByteReader elf(header, sizeof(header));
  if (elf.u32le() != 0x464C457F || elf.u8() != 2) return 0;  // "\x7fELF", 64-bit
  // Offset 32 of the 64-bit ELF header holds e_phoff, and offset 54 holds e_phentsize followed by
  // e_phnum.
  elf.seek(32);
  const uint64_t phOffset = elf.u64le();
  elf.seek(54);
  const uint16_t phEntrySize = elf.u16le();
  const uint16_t phCount = elf.u16le();
  if (elf.failed() || phEntrySize != kProgramHeaderSize || phCount > kMaxProgramHeaders) return 0;
  uint8_t table[kProgramHeaderSize * kMaxProgramHeaders];
  const size_t tableSize = size_t{phCount} * kProgramHeaderSize;
  // Checks that base + phOffset cannot wrap before the table is read.
  if (phOffset > UINT64_MAX - base || readMemory(base + phOffset, table, tableSize) != tableSize) {
    return 0;
  }
  // Segment addresses are relative to the first loaded segment, which starts at
  // the module's base.
  uint64_t firstLoad = UINT64_MAX;
  for (uint16_t i = 0; i < phCount; ++i) {
    ByteReader ph(table + i * kProgramHeaderSize, kProgramHeaderSize);
    const uint32_t type = ph.u32le();
    // Skips p_flags to reach p_offset.
    ph.skip(4);
    const uint64_t offset = ph.u64le();
    const uint64_t vaddr = ph.u64le();
    // The load segment at file offset 0 is mapped at base, so firstLoad converts segment addresses
    // to base offsets: with firstLoad 0x400000, a note at 0x400254 is read at base + 0x254.
    if (type == kPtLoad && offset == 0 && vaddr < firstLoad) firstLoad = vaddr;
  }
  if (firstLoad == UINT64_MAX) return 0;
  for (uint16_t i = 0; i < phCount; ++i) {
    ByteReader ph(table + i * kProgramHeaderSize, kProgramHeaderSize);
    const uint32_t type = ph.u32le();
    // Skips p_flags and p_offset to reach p_vaddr; the later skip passes p_paddr and p_filesz to
    // reach p_memsz.
    ph.skip(12);
    const uint64_t vaddr = ph.u64le();
    ph.skip(16);
    const uint64_t memorySize = ph.u64le();
    // A note segment below the first load segment has no place in the mapped image.
    if (type != kPtNote || vaddr < firstLoad) continue;
    uint8_t notes[1024];
    // At most 1024 bytes of each note segment are read, and buildIdFromNotes sees only what was
    // actually read.
    const size_t wanted =
        memorySize < sizeof(notes) ? static_cast<size_t>(memorySize) : sizeof(notes);
    const size_t got = readMemory(base + (vaddr - firstLoad), notes, wanted);
    if (const size_t digits = buildIdFromNotes(ByteReader(notes, got), hex, size)) return digits;
  }
  return 0;
}

int walkStackUnwind(void* machineContext, int skip, uint64_t* frames, uint64_t* anchors,
                    int maxFrames) {
  int count = 0;
  // The first recorded frame gets anchor 0 because its address came from a register, not from the
  // stack.
  auto record = [&](uint64_t ip, uint64_t sp) {
    if (skip > 0) {
      --skip;
      return;
    }
    frames[count] = ip;
    // Below a caller's stack pointer lies the return address it was left through.
    if (anchors != nullptr) anchors[count] = count == 0 ? 0 : sp - sizeof(uint64_t);
    ++count;
  };
  unw_context_t context;
  unw_cursor_t cursor;
  int initialised = -1;
  if (machineContext != nullptr) {
    // On x86-64 the unwinder's context is the kernel's ucontext_t.
    context = *static_cast<unw_context_t*>(machineContext);
    greg_t* r = context.uc_mcontext.gregs;
    ModuleInfo module;
    uint64_t returnAddress = 0;
    if (!findModule(r[REG_RIP], module) &&
        readMemory(r[REG_RSP], &returnAddress, sizeof(returnAddress)) == sizeof(returnAddress) &&
        findModule(returnAddress, module)) {
      // A call through a bad pointer: nothing describes the code at the
      // instruction pointer, but the call left its return address on the stack.
      if (maxFrames > 0) record(r[REG_RIP], 0);
      // Pops the return address as a return instruction would, so unwinding starts in the caller
      // as an ordinary frame, hence the zero flag.
      r[REG_RIP] = static_cast<greg_t>(returnAddress);
      r[REG_RSP] += sizeof(uint64_t);
      initialised = unw_init_local2(&cursor, &context, 0);
    } else {
      // The signal-frame flag tells libunwind the instruction pointer is the interrupted
      // instruction itself, not a return address.
      initialised = unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME);
    }
  } else {
    unw_getcontext(&context);
    initialised = unw_init_local(&cursor, &context);
    ++skip;  // this function's own frame
  }
  // On failure the frames recorded so far are still returned, such as the faulting address in the
  // bad-call case.
  if (initialised != 0) return count;
  while (count < maxFrames) {
    unw_word_t ip = 0;
    unw_word_t sp = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &ip);
    unw_get_reg(&cursor, UNW_REG_SP, &sp);
    // An instruction pointer of 0 marks the end of the chain.
    if (ip == 0) break;
    record(ip, sp);
    if (unw_step(&cursor) <= 0) break;
  }
  return count;
}

int walkStackFramePointers(uint64_t framePointer, uint64_t stackPointer, uint64_t ip, int skip,
                           uint64_t* frames, uint64_t* anchors, int maxFrames) {
  int count = 0;
  auto record = [&](uint64_t address, uint64_t anchor) {
    if (skip > 0) {
      --skip;
      return;
    }
    frames[count] = address;
    if (anchors != nullptr) anchors[count] = anchor;
    ++count;
  };
  if (maxFrames <= 0) return 0;
  // frames[0] is the given ip with anchor 0, unless skip drops it.
  record(ip, 0);
  uint64_t low = 0;
  uint64_t high = UINT64_MAX;
  // low and high start as the full address range and are narrowed to this thread's stack.
  threadStackBounds(low, high);
  uint64_t fp = framePointer;
  while (count < maxFrames) {
    // The frame pointer must lie at or above the current stack pointer and inside the stack, with
    // room for two words.
    if (fp < stackPointer || fp < low || fp > high - 2 * sizeof(uint64_t)) break;
    uint64_t pair[2];  // saved frame pointer, return address
    if (readMemory(fp, pair, sizeof(pair)) != sizeof(pair)) break;
    // Saved frame pointers must rise strictly, since the stack grows down; this also ends any
    // cycle, and a zero return address ends the chain.
    if (pair[0] <= fp || pair[1] == 0) break;
    // The return address sits one word above the saved frame pointer, at fp + 8.
    record(pair[1], fp + sizeof(uint64_t));
    fp = pair[0];
  }
  return count;
}

bool demangle(const char* name, char* out, size_t size) {
  int status = -1;
  // __cxa_demangle returns a malloc'd buffer, hence the free below; on failure the raw name is
  // copied instead and false is returned.
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || text == nullptr) {
    copyText(out, size, name, strlen(name));
    return false;
  }
  copyText(out, size, text, strlen(text));
  free(text);
  return true;
}

bool symbolName(uint64_t address, SymbolInfo& symbol) {
  const char* raw = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    // The session is used only while the lock is held; the lock is released before the dladdr
    // fallback.
    if (Dwfl_Module* module = sessionModule(address)) {
      GElf_Off offset = 0;
      GElf_Sym elfSymbol;
      raw = dwfl_module_addrinfo(module, address, &offset, &elfSymbol, nullptr, nullptr, nullptr);
      if (raw != nullptr) {
        symbol.displacement = offset;
        demangle(raw, symbol.name, sizeof(symbol.name));
        return true;
      }
    }
  }
  Dl_info info;
  // dladdr returns 0 when the address is in no loaded object, and dli_sname is null when no symbol
  // covers it.
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr) {
    return false;
  }
  // The displacement is the distance from the symbol's start to the address.
  symbol.displacement = address - reinterpret_cast<uint64_t>(info.dli_saddr);
  demangle(info.dli_sname, symbol.name, sizeof(symbol.name));
  return true;
}

bool sourceLine(uint64_t address, SourceLine& source) {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  Dwfl_Module* module = sessionModule(address);
  Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr;
  if (line == nullptr) return false;
  int number = 0;
  const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
  if (file == nullptr) return false;
  // The file name belongs to the session, which a later call may end, so it is copied while the
  // lock is still held.
  copyText(source.file, sizeof(source.file), file, strlen(file));
  source.line = number;
  return true;
}

}  // namespace os
