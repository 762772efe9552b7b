/*
 * Compares versions by walking both strings one dot-separated part at a time. nextPart splits each
 * part into its leading digits, with leading zeros removed, and the text after them. A string that
 * runs out supplies "0" parts, so "1.2" equals "1.2.0".
 */
#include "update/model/nyraversions.h"

#include <cctype>

#include "platform/os/text.h"

namespace {

struct Part {
  std::string_view digits;  // without leading zeros
  std::string_view rest;
};

// The part that starts at `at`, which moves past it and its dot.
Part nextPart(std::string_view version, size_t& at) {
  size_t end = version.find('.', at);
  if (end == std::string_view::npos) end = version.size();
  std::string_view part = version.substr(at, end - at);
  // at may end one past the string's size, which ends the loop in compareVersions.
  at = end + 1;
  size_t digits = 0;
  while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits]))) ++digits;
  size_t zeros = 0;
  while (zeros + 1 < digits && part[zeros] == '0') ++zeros;
  return {part.substr(zeros, digits - zeros), part.substr(digits)};
}

int compareText(std::string_view a, std::string_view b) {
  const std::string lowerA = os::toLowerAscii(a);
  const std::string lowerB = os::toLowerAscii(b);
  return lowerA < lowerB ? -1 : lowerA > lowerB ? 1 : 0;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return 0;
  size_t atA = 0;
  size_t atB = 0;
  while (atA < a.size() || atB < b.size()) {
    Part partA = atA < a.size() ? nextPart(a, atA) : Part{"0", ""};
    Part partB = atB < b.size() ? nextPart(b, atB) : Part{"0", ""};
    // A part with no leading digits counts as 0, so "beta" and "0beta" compare equal.
    if (partA.digits.empty()) partA.digits = "0";
    if (partB.digits.empty()) partB.digits = "0";
    // Numbers without leading zeros: the longer is larger, else by digits.
    if (partA.digits.size() != partB.digits.size())
      return partA.digits.size() < partB.digits.size() ? -1 : 1;
    if (const int order = partA.digits.compare(partB.digits); order != 0) return order < 0 ? -1 : 1;
    // The rest is compared only once the numbers are equal: "2a" comes before "2b", and "2B"
    // equals "2b".
    if (const int order = compareText(partA.rest, partB.rest); order != 0) return order;
  }
  return 0;
}
