/*
 * Builds the working-set lines of the memory status window from three /proc files of the process.
 * Vendrak_GetWorkingSetText reads each file whole and hands the texts to the three readers, which
 * fill one file-wide WorkingSetFigures. It then raises the two maxima and formats the figures with
 * workingSetText, all under one lock, so every caller sees the last measurement.
 */
#include "support/workingset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>

#include "support/vendraktimer.h"

namespace vendrak {
namespace {

// The counter starts at 0, so calls 0, 10, 20 and so on measure, and the nine calls between them
// reuse the last figures.
constexpr int kMeasureEvery = 10;
// /proc/self/maps of a process with many guarded blocks runs long; what is
// beyond this is not counted.
constexpr size_t kMaxProcText = 64 << 20;

// The cap is checked before each read, so the text can run up to one chunk past it. A file that
// does not open gives an empty text, which the readers treat as having no lines.
std::string readProcFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[65536];
  ssize_t got;
  while (text.size() < kMaxProcText && (got = read(fd, chunk, sizeof(chunk))) > 0) {
    text.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// Calls found(value in bytes) for every line "<name>: <n> kB".
template <typename Found>
void forKilobyteLine(std::string_view text, std::string_view name, Found found) {
  // find returns npos on a last line without a newline; min clamps that to the end, so the line is
  // still read.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The name must be followed directly by a colon, so "Rss" does not match "RssAnon:".
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    uint64_t kilobytes = 0;
    // from_chars stops at the first non-digit, so "Rss: 1234 kB" passes 1263616 bytes. A value
    // that does not start with a digit is skipped.
    if (std::from_chars(line.data(), line.data() + line.size(), kilobytes).ec == std::errc{}) {
      found(kilobytes * 1024);
    }
  }
}

// Every matching line adds to the total; a name that is absent gives 0.
uint64_t kilobyteValue(std::string_view text, std::string_view name) {
  uint64_t total = 0;
  forKilobyteLine(text, name, [&](uint64_t bytes) { total += bytes; });
  return total;
}

std::optional<uint64_t> hexNumber(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string line13(const char* label, uint64_t bytes) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s%13s\r\n", label, groupDigits(bytes).c_str());
  return text;
}

std::mutex g_lock;
WorkingSetFigures g_figures;
unsigned g_calls = 0;

}  // namespace

// The last Rss line wins. When there is none, haveWorkingSet turns false and workingSet keeps its
// earlier value.
void readSmapsRollup(std::string_view text, WorkingSetFigures& figures) {
  bool found = false;
  forKilobyteLine(text, "Rss", [&](uint64_t bytes) {
    figures.workingSet = bytes;
    found = true;
  });
  figures.haveWorkingSet = found;
  figures.privateBytes =
      kilobyteValue(text, "Private_Clean") + kilobyteValue(text, "Private_Dirty");
  figures.sharedBytes = kilobyteValue(text, "Shared_Clean") + kilobyteValue(text, "Shared_Dirty");
}

void readProcessStatus(std::string_view text, WorkingSetFigures& figures) {
  // The kernel keeps the true peak, also between two measurements.
  figures.maxWorkingSet = std::max(figures.maxWorkingSet, kilobyteValue(text, "VmHWM"));
  figures.pageTableBytes = kilobyteValue(text, "VmPTE");
}

// Both totals are reset first because, unlike the maxima, they describe only this measurement.
void readMappings(std::string_view text, WorkingSetFigures& figures) {
  figures.mapped = 0;
  figures.code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // "start-end perms offset device inode path"
    const size_t dash = line.find('-');
    const size_t blank = line.find(' ');
    // Lines with no address range before the first blank, or too short for the permission field,
    // are skipped.
    if (dash == std::string_view::npos || blank == std::string_view::npos || dash > blank ||
        line.size() < blank + 5) {
      continue;
    }
    const std::optional<uint64_t> start = hexNumber(line.substr(0, dash));
    const std::optional<uint64_t> stop = hexNumber(line.substr(dash + 1, blank - dash - 1));
    // For example, "1000-3000 r-xp ..." adds 0x2000 = 8192 bytes to mapped and to code.
    if (!start || !stop || *stop < *start) continue;
    const std::string_view access = line.substr(blank + 1, 3);
    // Reserved address space without access is not mapped memory.
    if (access == "---") continue;
    figures.mapped += *stop - *start;
    if (access == "r-x") figures.code += *stop - *start;
  }
}

std::string workingSetText(const WorkingSetFigures& figures) {
  std::string text = "\r\n";
  text += line13("Mapped memory:       ", figures.mapped);
  text += line13("Max mapped memory:   ", figures.maxMapped);
  // The resident lines need both a read Rss and a nonzero peak; otherwise the code line appears,
  // and only when some code was counted.
  if (figures.haveWorkingSet && figures.maxWorkingSet > 0) {
    text += line13("Total Working set:   ", figures.workingSet);
    text += line13("Maximum Working set: ", figures.maxWorkingSet);
    text += line13("Private:             ", figures.privateBytes);
    text += line13("Shared:              ", figures.sharedBytes);
    text += line13("Page Tables:         ", figures.pageTableBytes);
  } else if (figures.code > 0) {
    text += line13("Code:                ", figures.code);
  }
  return text;
}

}  // namespace vendrak

void Vendrak_GetWorkingSetText(std::string& text) {
  using namespace vendrak;
  std::lock_guard lock(g_lock);
  if (g_calls++ % kMeasureEvery == 0) {
    readSmapsRollup(readProcFile("/proc/self/smaps_rollup"), g_figures);
    readProcessStatus(readProcFile("/proc/self/status"), g_figures);
    readMappings(readProcFile("/proc/self/maps"), g_figures);
    // The peak rises only from an Rss that was read in this measurement, never from a stale value.
    if (g_figures.haveWorkingSet) {
      g_figures.maxWorkingSet = std::max(g_figures.maxWorkingSet, g_figures.workingSet);
    }
    g_figures.maxMapped = std::max(g_figures.maxMapped, g_figures.mapped);
  }
  text += workingSetText(g_figures);
}
