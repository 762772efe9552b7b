#include "gamefs/qovafilesystem.h"

#include "platform/os/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// At most this many pattern positions are followed at once, which keeps matching
// linear in the name whatever the pattern.
constexpr size_t kMaxPositions = 100;

void addPosition(std::vector<size_t>& set, size_t position) {
  if (set.size() < kMaxPositions && std::find(set.begin(), set.end(), position) == set.end())
    set.push_back(position);
}

}  // namespace

bool QovaFileSystem::MatchWildcard(const char* name, const char* pattern) {
  if (!name || !pattern) return false;
  // A run of stars matches what one star matches; folding it keeps long runs
  // inside the position limit.
  std::string folded;
  for (const char* c = pattern; *c; ++c)
    if (*c != '*' || folded.empty() || folded.back() != '*') folded.push_back(*c);
  pattern = folded.c_str();
  const size_t length = folded.size();
  std::vector<size_t> positions{0}, next;
  for (const char* c = name; *c; ++c) {
    const char upper = os::asciiUpper(*c);
    next.clear();
    // A '*' also offers the position after it for the same character, so the
    // set grows while it is walked.
    for (size_t i = 0; i < positions.size(); ++i) {
      const size_t p = positions[i];
      if (p >= length) continue;
      const char want = os::asciiUpper(pattern[p]);
      if (want == '*') {
        addPosition(next, p);
        addPosition(positions, p + 1);
      } else if (want == '?' || want == upper) {
        addPosition(next, p + 1);
      }
    }
    if (next.empty()) return false;
    positions.swap(next);
  }
  // Stars left at the end of the pattern match nothing.
  for (size_t p : positions) {
    while (p < length && pattern[p] == '*') ++p;
    if (p == length) return true;
  }
  return false;
}
