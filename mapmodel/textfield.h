#pragma once
// Fixed-size text fields of the map model's records. Their sizes are those of the
// files and dialogs that carry them, so a text is either cut to the field (where the
// reader does the same) or checked to fit before it is stored.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// Copies at most N - 1 characters and always terminates.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The field's text: up to its terminator, or the whole field when it has none.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

// True when the text fits the field with its terminator.
template <std::size_t N>
constexpr bool FitsField(const char (&)[N], std::string_view text) {
  return text.size() < N;
}
