#pragma once
// TDF, the game's text data format: nested "[name] { ... }" sections holding
// "key = value;" fields. TdfFile is one parsed document, TdfNode one section.
// Syntax errors end the process through GameApp::FatalError; getters never fail.
//
// A document keeps its text: section names, keys and values are terminated in
// place in it, and its nodes and their lists come from one arena, so a parse
// allocates a few large blocks rather than a few per field.
#include "gamefs/heapblock.h"
#include "platform/os/arena.h"

#include <cstdint>
#include <string>

struct TdfColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t unused = 0;
};

class TdfNode {
 public:
  TdfNode(const TdfNode&) = delete;
  TdfNode& operator=(const TdfNode&) = delete;

  // A bounded copy of n characters: zero-filled after a shorter name, not
  // terminated when the name has n characters or more.
  void GetName(char* buffer, int32_t n) const;
  const char* GetNameText() const { return m_name; }
  int32_t GetChildCount() const { return m_childCount; }
  TdfNode* GetChild(int32_t index) const;
  // First child of that name in file order, without regard to case.
  TdfNode* FindChild(const char* name) const;

  int32_t GetValueCount() const { return m_fieldCount; }
  // Keys in sorted order; null outside the list.
  const char* GetKey(int32_t index) const;
  const char* GetValue(const char* key) const;
  // Decimal integer at the start of the value, saturated to 32 bits.
  int32_t GetInt(const char* key, int32_t defaultValue) const;
  double GetDouble(const char* key, double defaultValue) const;
  // 16.16 fixed point, truncated toward zero and saturated; the default is
  // already fixed point.
  int32_t GetFixed(const char* key, int32_t defaultValue) const;
  TdfColor GetColor(const char* key, const TdfColor* defaultColor) const;
  // Found: at most n characters of the value, the last byte (n - 1) always NUL,
  // returns 1. Absent: the default (at most n - 1 characters) when given, else the
  // buffer stays as it was; returns 0. n <= 0 copies nothing.
  int32_t GetString(char* buffer, const char* key, int32_t n, const char* defaultText) const;
  // 0 (or no number) is false, 1 is true, anything else the default.
  bool GetBool(const char* key, bool defaultValue) const;

 private:
  friend class TdfFile;
  friend class TdfBuilder;
  struct Field {
    const char* key;
    const char* value;
  };

  explicit TdfNode(const char* name) : m_name(name) {}
  // The field whose key equals the wanted one without regard to case, or null.
  const Field* findValue(const char* key) const;

  const char* m_name;  // in the document's text, or static
  TdfNode** m_children = nullptr;
  int32_t m_childCount = 0;
  Field* m_fields = nullptr;  // sorted by key, no case
  int32_t m_fieldCount = 0;
};

class TdfFile {
 public:
  TdfFile();
  ~TdfFile() = default;
  TdfFile(const TdfFile&) = delete;
  TdfFile& operator=(const TdfFile&) = delete;

  // Reads a file through the game's file system (disk and archives when
  // searchDisk, else the packaged search) and parses it. False for a missing or
  // empty file or a failed read; the document then keeps its earlier state.
  bool Load(const char* path, bool searchDisk);
  // Parses length bytes (up to the first NUL); the path only names the text in
  // error messages.
  void Parse(const char* text, int64_t length, const char* path);
  // The same for callers that must not end the process on a syntax error (tools,
  // checks): false with the fatal message in error and no tree left.
  bool TryParse(const char* text, int64_t length, const char* path, std::string* error);
  void Clear();

  bool SelectSection(const char* name);
  bool SelectSectionByIndex(int32_t index);
  void ResetSection() { m_current = nullptr; }
  TdfNode* GetRoot() const { return m_root; }
  TdfNode* GetCurrentSection() const { return m_current; }
  void SetCurrentSection(TdfNode* node) { m_current = node; }

 private:
  bool select(TdfNode* found);

  HeapBytes m_text;  // the parsed copy, comments blanked and texts terminated
  os::Arena m_arena;
  TdfNode* m_root = nullptr;
  TdfNode* m_current = nullptr;
};
