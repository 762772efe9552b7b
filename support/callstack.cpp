#include "support/callstack.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/faults.h"
#include "platform/os/symbols.h"
#include "support/reporttext.h"
#include "support/switches.h"

#define VENDRAK_STRINGIFY_TEXT(x) #x
#define VENDRAK_STRINGIFY(x) VENDRAK_STRINGIFY_TEXT(x)

namespace {

// Options, read once: 0 unread, 1 off, 2 on.
std::atomic<int> g_useEngine{0};
std::atomic<int> g_useLines{0};
std::atomic<bool> g_engineTried{false};
std::atomic<bool> g_engineBound{false};

// Symbolising may need the heap and libraries' locks; it runs in an isolated copy
// of the process, given up after this long.
constexpr int kSymbolTimeoutMs = 20000;

constexpr size_t kPlainRoomNeeded = 200;
constexpr size_t kTranslatedRoomNeeded = 800;
constexpr size_t kDumpRoomNeeded = 30;

bool optionOn(std::atomic<int>& option) {
  // A fault handler never reads the command line; without start-up the defaults hold.
  if (option.load() == 0 && !os::inFaultHandler()) vendrak::readSymbolOptions();
  return option.load() != 1;
}

uint64_t currentStackPointer() {
  uint64_t sp = 0;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
}

void writeFrameSeparator(vendrak::ReportText& out, int index, int count, int perLine) {
  const bool lineEnd = index + 1 == count || (perLine > 0 && (index + 1) % perLine == 0);
  out.append(lineEnd ? "\n" : " ");
}

void writePlainList(vendrak::ReportText& out, int perLine, int count, const uint64_t* frames,
                    bool linesAvailable) {
  out.append(linesAvailable ? "Call stack:\n" : "Call stack: ");
  // An entry may be longer than the room test (a long module path); the text
  // cuts it at the buffer's end.
  char entry[700];
  for (int i = 0; i < count && out.room() > kPlainRoomNeeded; ++i) {
    Vendrak_FormatAddress(entry, sizeof(entry), frames[i]);
    out.append(entry);
    writeFrameSeparator(out, i, count, perLine);
  }
  if (linesAvailable) out.append("\n");
}

// The faulting thread's stack, wherever the writer itself runs (an alternate
// signal stack, say).
bool onThreadStack(uint64_t address) {
  uint64_t low = 0;
  uint64_t high = 0;
  return os::threadStackBounds(low, high) && address >= low && address + sizeof(uint64_t) <= high;
}

// " (w1, w2, ...)": the words above the anchor of the next frame.
void writeArguments(vendrak::ReportText& out, uint64_t anchor, int argumentCount) {
  out.append(" (");
  for (int k = 0; k < argumentCount; ++k) {
    uint64_t word = 0;
    const uint64_t at = anchor + sizeof(uint64_t) * (k + 1);
    if (k > 0) out.append(", ");
    if (!onThreadStack(at) || os::readMemory(at, &word, sizeof(word)) != sizeof(word)) {
      out.append("????????????????");
    } else {
      out.appendf("%016lx", static_cast<unsigned long>(word));
    }
  }
  out.append(")");
}

// One translated entry; true when it said more than the plain address.
bool writeTranslatedEntry(vendrak::ReportText& out, int i, int count, const uint64_t* frames,
                          const uint64_t* anchors) {
  bool detailed = false;
  VendrakSourceLine line;
  int error = 0;
  char text[1200];
  // Past the first frame the addresses are return addresses; the call itself is
  // the byte before (after a call that never returns, the return address may
  // already belong to the next function).
  const uint64_t lookup = i == 0 ? frames[i] : frames[i] - 1;
  if (Vendrak_GetSourceLine(lookup, &line, &error)) {
    Vendrak_TranslateSourcePath(text, sizeof(text), line.fileName);
    out.appendf("%s(%d) : 0x%lx", text, line.lineNumber, static_cast<unsigned long>(frames[i]));
    detailed = true;
  } else {
    Vendrak_FormatAddress(text, sizeof(text), frames[i]);
    out.append(text);
  }
  int argumentCount = 8;
  os::SymbolInfo symbol;
  if (os::symbolName(lookup, symbol)) {
    argumentCount = vendrak::argumentCountFromName(symbol.name);
    out.appendf(" - %s + %lu", symbol.name,
                static_cast<unsigned long>(symbol.displacement + (frames[i] - lookup)));
    detailed = true;
  }
  if (anchors != nullptr && i + 1 < count && anchors[i + 1] != 0) {
    writeArguments(out, anchors[i + 1], argumentCount);
    detailed = true;
  }
  return detailed;
}

struct TranslateJob {
  char* text;
  size_t size;
  int perLine;
  int count;
  const uint64_t* frames;
  const uint64_t* anchors;
};

void writeTranslatedList(void* arg) {
  const auto& job = *static_cast<TranslateJob*>(arg);
  vendrak::ReportText out(job.text, job.size);
  out.append("Call stack (runtime translated):\n");
  bool anyDetail = false;
  for (int i = 0; i < job.count && out.room() > kTranslatedRoomNeeded; ++i) {
    anyDetail = writeTranslatedEntry(out, i, job.count, job.frames, job.anchors) || anyDetail;
    if (anyDetail) {
      out.append("\n");
    } else {
      writeFrameSeparator(out, i, job.count, job.perLine);
    }
  }
  out.append("\n");
}

// Runs the translation in an isolated copy and appends what it wrote; a copy that
// hangs or dies leaves the text as it was.
void appendTranslatedList(vendrak::ReportText& out, int perLine, int count, const uint64_t* frames,
                          const uint64_t* anchors) {
  const size_t size = out.room() + 1;
  auto* shared = static_cast<char*>(os::mapShared(size));
  if (shared == nullptr) return;
  shared[0] = '\0';
  TranslateJob job{shared, size, perLine, count, frames, anchors};
  if (os::runIsolated(writeTranslatedList, &job, kSymbolTimeoutMs)) {
    shared[size - 1] = '\0';
    out.append(shared);
  }
  os::unmapShared(shared, size);
}

size_t copyStackWords(uint64_t stackPointer, uint64_t* words, int maxWords) {
  if (stackPointer == 0 || words == nullptr || maxWords <= 0) return 0;
  size_t wanted = static_cast<size_t>(maxWords);
  uint64_t low = 0;
  uint64_t high = 0;
  if (os::threadStackBounds(low, high)) {
    if (stackPointer < low || stackPointer >= high) return 0;
    wanted = std::min<size_t>(wanted, (high - stackPointer) / sizeof(uint64_t));
  }
  return os::readMemory(stackPointer, words, wanted * sizeof(uint64_t)) / sizeof(uint64_t);
}

}  // namespace

namespace vendrak {

void readSymbolOptions() {
  g_useEngine =
      Vendrak_GetSwitchFlag("UseImagehlp", 0, true, "-enableimagehlp", "-disableimagehlp") ? 2 : 1;
  g_useLines = Vendrak_GetSwitchFlag("UseImagehlpLines", 0, true, "-enableimagehlplines",
                                     "-disableimagehlplines")
                   ? 2
                   : 1;
}

int argumentCountFromName(const char* name) {
  if (strstr(name, "(void)") != nullptr) return 0;
  // This platform's names write an empty parameter list as "()".
  const char* lastClose = strrchr(name, ')');
  if (lastClose != nullptr && lastClose > name && lastClose[-1] == '(') return 0;
  if (strchr(name, '(') != nullptr) {
    int commas = 0;
    for (const char* p = name; *p != '\0'; ++p) commas += *p == ',';
    return commas + 1;
  }
  const char* at = strrchr(name, '@');
  if (at == nullptr) return 0;
  return atoi(at + 1) / 4;
}

}  // namespace vendrak

bool Vendrak_LoadImagehlp(bool force) {
  if (!force && !optionOn(g_useEngine)) return false;
  if (g_engineTried.exchange(true)) return g_engineBound.load();
  // The unwinder and the debug-information reader are linked in; there is nothing
  // that can fail to bind.
  g_engineBound = true;
  return true;
}

void Vendrak_ReleaseImagehlp() {
  g_engineBound = false;
  g_engineTried = false;
}

// With "-disableimagehlp" stacks are the plain list only, lines or not.
bool Vendrak_HasSourceLines() {
  return optionOn(g_useEngine) && optionOn(g_useLines) && Vendrak_LoadImagehlp(true);
}

int Vendrak_WalkStack(uint64_t framePointer, uint64_t stackPointer, uint64_t ip, int skip,
                      uint64_t* frames, int maxFrames, int* frameCount, uint64_t* stackCopy,
                      int maxWords, int* wordCount, uint64_t* anchors, void* machineContext) {
  int count = 0;
  if (Vendrak_LoadImagehlp(false)) {
    // From here rather than from a fault, this function's own frame comes first.
    const int ownFrames = machineContext == nullptr ? 1 : 0;
    count = os::walkStackUnwind(machineContext, skip + ownFrames, frames, anchors, maxFrames);
    if (count == 0 && maxFrames > 0) {
      frames[0] = ip;
      if (anchors != nullptr) anchors[0] = 0;
      count = 1;
    }
  } else {
    count = os::walkStackFramePointers(framePointer, stackPointer, ip, skip, frames, anchors,
                                       maxFrames);
  }
  if (frameCount != nullptr) *frameCount = count;
  const size_t words = copyStackWords(stackPointer, stackCopy, maxWords);
  for (int k = static_cast<int>(words); k < maxWords && stackCopy != nullptr; ++k) stackCopy[k] = 0;
  if (wordCount != nullptr) *wordCount = static_cast<int>(words);
  return static_cast<int>(words);
}

size_t Vendrak_FormatAddress(char* text, size_t size, uint64_t address) {
  vendrak::ReportText out(text, size);
  os::ModuleInfo module;
  if (!os::findModule(address, module)) {
    // Written out rather than "%p", which names a null address "(nil)".
    out.appendf("0x%lx(Unknown)", static_cast<unsigned long>(address));
    return out.length();
  }
  char buildId[80];
  if (os::moduleBuildId(module.base, buildId, sizeof(buildId)) == 0) strcpy(buildId, "0");
  out.appendf("0x%lx(\"%s\"(%s)+%lx)", static_cast<unsigned long>(address), module.path, buildId,
              static_cast<unsigned long>(address - module.base));
  return out.length();
}

bool Vendrak_GetSourceLine(uint64_t address, VendrakSourceLine* line, int* error) {
  if (error != nullptr) *error = 0;
  if (!Vendrak_HasSourceLines()) return false;
  os::SourceLine source;
  if (!os::sourceLine(address, source)) {
    if (error != nullptr) *error = ENOENT;
    return false;
  }
  line->lineNumber = source.line;
  line->address = address;
  vendrak::ReportText(line->fileName, sizeof(line->fileName)).append(source.file);
  return true;
}

size_t Vendrak_TranslateSourcePath(char* out, size_t size, const char* path) {
  vendrak::ReportText text(out, size);
  if (strchr(path, '/') == nullptr && strchr(path, '\\') == nullptr) {
    // The compiler's library headers, most specific folder first.
    static const char* const kFolders[] = {
        "/usr/include/c++/" VENDRAK_STRINGIFY(__GNUC__) "/bits/",
        "/usr/include/c++/" VENDRAK_STRINGIFY(__GNUC__) "/",
        "/usr/include/",
    };
    char candidate[1200];
    for (const char* folder : kFolders) {
      snprintf(candidate, sizeof(candidate), "%s%s", folder, path);
      if (access(candidate, F_OK) == 0) {
        text.append(folder);
        break;
      }
    }
  }
  text.append(path);
  return text.length();
}

size_t Vendrak_WriteCallStack(char* text, size_t size, int framesPerLine, int frameCount,
                              const uint64_t* frames, const uint64_t* anchors, bool plainWanted) {
  vendrak::ReportText out(text, size);
  const bool lines = Vendrak_HasSourceLines();
  if (plainWanted || !lines) writePlainList(out, framesPerLine, frameCount, frames, lines);
  if (lines) appendTranslatedList(out, framesPerLine, frameCount, frames, anchors);
  return out.length();
}

size_t Vendrak_WriteStackDump(char* text, size_t size, int frameCount, const uint64_t* frames,
                              uint64_t stackPointer, int wordCount, const uint64_t* words,
                              const uint64_t* anchors) {
  const size_t stackLength =
      Vendrak_WriteCallStack(text, size, 8, frameCount, frames, anchors, true);
  vendrak::ReportText out(text + stackLength, size - stackLength);
  if (wordCount <= 0 || out.room() <= kDumpRoomNeeded) return stackLength + out.length();
  out.append("Stack dump:\n");
  for (int k = 0; k < wordCount && out.room() > kDumpRoomNeeded; ++k) {
    if (k % 8 == 0) {
      out.appendf("%016lX: ", static_cast<unsigned long>(stackPointer + sizeof(uint64_t) * k));
    }
    out.appendf("%016lX", static_cast<unsigned long>(words[k]));
    out.append(k + 1 == wordCount || k % 8 == 7 ? "\n" : " ");
  }
  return stackLength + out.length();
}

bool Vendrak_IsOutsideStack(uint64_t address, size_t size) {
  uint64_t low = 0;
  uint64_t high = 0;
  if (!os::threadStackBounds(low, high)) return true;
  const uint64_t sp = currentStackPointer();
  return address < sp || address > high || size > high - address;
}

__attribute__((noinline)) uint64_t Vendrak_GetStackPointer() {
  // The caller's stack pointer: above this call's return address and saved frame.
  return reinterpret_cast<uint64_t>(__builtin_frame_address(0)) + 2 * sizeof(uint64_t);
}

uint64_t Vendrak_GetStackBase() {
  uint64_t low = 0;
  uint64_t high = 0;
  return os::threadStackBounds(low, high) ? high : 0;
}
