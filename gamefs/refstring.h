#pragma once
// The library's reference-counted string: one pointer to the characters of a heap
// block that starts with a 32-bit count. Copies share the block, so lists of names
// that get copied and sorted cost no allocations.
//
// Counts change atomically, and the process-wide empty string's count is never
// touched, so strings that reach other threads through copies stay sound.
#include <cstddef>

class RefString {
 public:
  RefString();
  RefString(const char* text);
  // At most length characters, stopping early at a NUL; a null pointer gives the
  // empty string.
  RefString(const char* chars, int length);
  RefString(const RefString& other);
  RefString& operator=(const RefString& other);
  RefString& operator=(const char* text);
  ~RefString();

  // A new block with this text followed by the other's; nothing changes when the
  // other is empty.
  void Append(const RefString& other);
  // Change the characters in place (C-locale single-byte mapping), after making
  // the block private when it is shared.
  void MakeLower();
  void MakeUpper();
  // Characters from start up to, not including, end; both are clamped to the text.
  RefString Mid(int start, int end) const;

  const char* c_str() const { return m_text; }
  operator const char*() const { return m_text; }
  size_t GetLength() const;
  bool IsEmpty() const { return m_text[0] == '\0'; }

 private:
  static char* newBlock(size_t length);
  static char* sharedEmpty();
  void addRef() const;
  void release();
  bool makePrivate();  // false when there is no private block to change

  char* m_text;
};
