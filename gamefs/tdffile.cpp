#include "gamefs/tdffile.h"

#include "engine/gameapp.h"
#include "gamefs/heapblock.h"
#include "gamefs/nocaseruns.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* skipWhite(const char* at) {
  while (isWhite(*at)) ++at;
  return at;
}

// The text between begin and end without white space at either side.
std::string_view trimmed(const char* begin, const char* end) {
  while (begin < end && isWhite(*begin)) ++begin;
  while (end > begin && isWhite(end[-1])) --end;
  return std::string_view(begin, size_t(end - begin));
}

// Overwrites every comment character with a space; the line feed that ends a line
// comment stays, and an unterminated block comment runs to the end.
void blankComments(char* text) {
  for (char* at = text; *at; ++at) {
    if (at[0] != '/' || (at[1] != '/' && at[1] != '*')) continue;
    if (at[1] == '/') {
      for (; *at && *at != '\n'; ++at) *at = ' ';
    } else {
      at[0] = at[1] = ' ';
      for (at += 2; *at && !(at[0] == '*' && at[1] == '/'); ++at) *at = ' ';
      if (*at) at[0] = at[1] = ' ', ++at;
    }
    if (!*at) break;
  }
}

}  // namespace

// Builds the tree with an explicit stack of open sections, so nesting depth is
// limited by memory only, never by the thread's stack. A section's fields are kept
// as views into the text while it is open and become strings once, in their final
// order, when it closes.
class TdfBuilder {
 public:
  TdfBuilder(TdfNode& root, const char* path) : m_path(path ? path : "") {
    m_open.push_back({&root, {}});
  }

  // False with the error message set when the text does not parse.
  bool Build(const char* text) {
    const char* at = text;
    while (at) {
      at = skipWhite(at);
      OpenSection& open = m_open.back();
      if (*at == '\0') {
        if (m_open.size() > 1) return Fail("End of file - nextblock not zero", *open.node);
        CloseSection();
        return true;
      }
      if (*at == '}') {
        // At the top level a closing brace also ends the document.
        const bool top = m_open.size() == 1;
        CloseSection();
        if (top) return true;
        ++at;
      } else if (*at == '[') {
        at = BeginSection(at, *open.node);
      } else {
        at = AddField(at, open);
      }
    }
    return false;
  }

  const std::string& Error() const { return m_error; }

 private:
  using FieldView = std::pair<std::string_view, std::string_view>;
  struct OpenSection {
    TdfNode* node;
    std::vector<FieldView> fields;  // in file order
  };

  const char* BeginSection(const char* at, TdfNode& parent) {
    const char* close = std::strchr(at + 1, ']');
    if (!close) {
      Fail("Sub-record - closing ']' not found", parent);
      return nullptr;
    }
    const std::string_view name = trimmed(at + 1, close);
    const char* brace = skipWhite(close + 1);
    if (*brace != '{') {
      Fail("Sub-record - opening '{' not found", parent);
      return nullptr;
    }
    auto* child = new TdfNode(name.data(), name.size());
    parent.m_children.push_back(child);
    m_open.push_back({child, {}});
    return brace + 1;
  }

  const char* AddField(const char* at, OpenSection& open) {
    const char* equals = std::strchr(at, '=');
    if (!equals) {
      Fail("Data field - '=' not found", *open.node);
      return nullptr;
    }
    const char* semicolon = std::strchr(equals + 1, ';');
    if (!semicolon) {
      Fail("Data field - ';' not found", *open.node);
      return nullptr;
    }
    open.fields.emplace_back(trimmed(at, equals), trimmed(equals + 1, semicolon));
    return semicolon + 1;
  }

  // The order that inserting the fields one by one in file order gives: each
  // goes before the first field not below it without regard to case, or takes
  // that field's value when the key is spelled the same. So keys sort without
  // regard to case and, among keys equal that way, the latest comes first.
  // Sorting once keeps a large section from costing quadratic time.
  static std::vector<FieldView> Ordered(const std::vector<FieldView>& fields) {
    std::vector<FieldView> ordered;
    ordered.reserve(fields.size());
    const auto keyOf = [&](uint32_t i) { return fields[i].first; };
    forEachNoCaseRun(fields.size(), keyOf, [&](const uint32_t* first, const uint32_t* last) {
      // One run of equal keys in file order, built latest last, then turned.
      const size_t runStart = ordered.size();
      for (; first != last; ++first) {
        const FieldView& field = fields[*first];
        if (ordered.size() > runStart && ordered.back().first == field.first)
          ordered.back().second = field.second;
        else
          ordered.push_back(field);
      }
      std::reverse(ordered.begin() + std::ptrdiff_t(runStart), ordered.end());
    });
    return ordered;
  }

  void CloseSection() {
    OpenSection& open = m_open.back();
    auto& target = open.node->m_fields;
    target.reserve(open.fields.size());
    for (const auto& [key, value] : Ordered(open.fields))
      target.emplace_back(std::piecewise_construct,
                          std::forward_as_tuple(key.data(), int(key.size())),
                          std::forward_as_tuple(value.data(), int(value.size())));
    m_open.pop_back();
  }

  bool Fail(const char* reason, const TdfNode& node) {
    char message[2000];
    std::snprintf(message, sizeof message,
                  "Parse error in .TDF File! %s - name = '%s' from file %s", reason,
                  node.m_name ? node.m_name : "", m_path);
    m_error = message;
    return false;
  }

  const char* m_path;
  std::vector<OpenSection> m_open;
  std::string m_error;
};

TdfFile::~TdfFile() {
  Clear();
}

void TdfFile::Clear() {
  TdfNode::DestroyTree(m_root);
  m_root = nullptr;
  m_current = nullptr;
}

void TdfFile::Parse(const char* text, int64_t length, const char* path) {
  std::string error;
  if (!TryParse(text, length, path, &error) && !error.empty()) GameApp::FatalError(error.c_str());
}

bool TdfFile::TryParse(const char* text, int64_t length, const char* path, std::string* error) {
  Clear();
  if (length < 0 || !text) length = 0;
  HeapBytes copy = AllocateTagged("TDF file", size_t(length) + 1);
  if (!copy) return false;
  char* buffer = reinterpret_cast<char*>(copy.get());
  std::memcpy(buffer, text ? text : "", size_t(length));
  buffer[length] = '\0';
  blankComments(buffer);
  m_root = new TdfNode("root", 4);
  TdfBuilder builder(*m_root, path);
  if (builder.Build(buffer)) return true;
  Clear();  // no partial tree
  if (error) *error = builder.Error();
  return false;
}

bool TdfFile::Load(const char* path, bool searchDisk) {
  QovaFile* file =
      searchDisk ? QovaFileSystem::OpenRead(path) : QovaFileSystem::OpenReadPackaged(path);
  if (!file) return false;
  const int32_t length = QovaFileSystem::GetLength(file);
  bool parsed = false;
  if (length > 0) {
    HeapBytes buffer = AllocateTagged(path, size_t(length));
    int32_t got = -1;
    if (buffer && QovaFileSystem::Seek(file, 0) != -1)
      got = QovaFileSystem::Read(file, buffer.get(), length);
    // A short read parses what arrived, never the bytes after it.
    if (got >= 0) {
      Parse(reinterpret_cast<const char*>(buffer.get()), got, path);
      parsed = true;
    }
  }
  QovaFileSystem::Close(file);
  return parsed;
}

bool TdfFile::Select(TdfNode* found) {
  m_current = found;
  return found != nullptr;
}

bool TdfFile::SelectSection(const char* name) {
  const TdfNode* in = m_current ? m_current : m_root;
  return Select(in ? in->FindChild(name) : nullptr);
}

bool TdfFile::SelectSectionByIndex(int32_t index) {
  const TdfNode* in = m_current ? m_current : m_root;
  return Select(in ? in->GetChild(index) : nullptr);
}
