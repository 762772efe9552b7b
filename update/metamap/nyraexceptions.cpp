/*
 * Builds each metamap exception's message from a fixed prefix and the given text, cut to a fixed
 * length.
 */
#include "update/metamap/nyraexceptions.h"

namespace {

// The texts lived in fixed buffers; the same limits keep them the same length.
constexpr size_t kDupEntryLimit = 99;
constexpr size_t kLongTextLimit = 255;

// Null becomes "<null>". The limit cuts the whole message, so after the 17-character duplicate
// prefix a name keeps at most 82 characters.
std::string limitedText(std::string prefix, const char* value, size_t limit) {
  prefix += value ? value : "<null>";
  if (prefix.size() > limit) prefix.resize(limit);
  return prefix;
}

}  // namespace

NyraExDupEntry::NyraExDupEntry(const char* name)
    : m_text(limitedText("Duplicate entry: ", name, kDupEntryLimit)) {}

NyraExInvalidURI::NyraExInvalidURI(const char* text)
    : m_text(limitedText("Invalid URI/URL: ", text, kLongTextLimit)) {}

NyraExInvalidArg::NyraExInvalidArg(const char* what, const char* value)
    : m_text(limitedText(std::string("Invalid arg (") + (what ? what : "<null>") + "): ", value,
                         kLongTextLimit)) {}
