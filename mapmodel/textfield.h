#pragma once
// Fixed-size text fields of the map model's records. Their sizes are those of the
// files and dialogs that carry them, so a text is either cut to the field (where the
// reader does the same) or checked to fit before it is stored.
#include "platform/os/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// How many bytes of the text a field of `size` bytes holds with its terminator. A cut
// never splits a character: UTF-8 text (names on the disk, letters outside Latin-1)
// loses the whole character that would not fit, since half of one would make the
// field unreadable as UTF-8 from then on; other text is the game's Latin-1, a byte
// a character.
inline std::size_t FieldLength(std::string_view text, std::size_t size) {
  if (size == 0) return 0;
  if (text.size() < size) return text.size();
  std::size_t length = size - 1;
  if (os::isUtf8(text)) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  return length;
}

// Copies as much of the text as the field holds (FieldLength) and always terminates.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  const std::size_t n = FieldLength(text, N);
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
