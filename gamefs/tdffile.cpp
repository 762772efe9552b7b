#include "gamefs/tdffile.h"

#include "engine/gameapp.h"
#include "gamefs/heapblock.h"
#include "gamefs/nocaseruns.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text between begin and end without white space at either side.
std::string_view trimmed(const char* begin, const char* end) {
  while (begin < end && isWhite(*begin)) ++begin;
  while (end > begin && isWhite(end[-1])) --end;
  return std::string_view(begin, size_t(end - begin));
}

// Overwrites every comment character with a space; the line feed that ends a line
// comment stays, and an unterminated block comment runs to the end. The text ends
// at its first NUL.
void blankComments(char* text) {
  char* const end = text + std::strlen(text);
  const auto find = [end](char* from, char c) {
    char* found = static_cast<char*>(std::memchr(from, c, size_t(end - from)));
    return found ? found : end;
  };
  for (char* at = find(text, '/'); at != end; at = find(at, '/')) {
    char* stop = at + 1;
    if (at[1] == '/') {
      stop = find(at, '\n');
    } else if (at[1] == '*') {
      // The closing "*/" starts after the opening one: "/*/" does not close it.
      for (stop = find(at + 2, '*'); stop != end && stop[1] != '/'; stop = find(stop + 1, '*')) {}
      stop = stop == end ? end : stop + 2;
    } else {
      at = stop;
      continue;
    }
    std::memset(at, ' ', size_t(stop - at));
    at = stop;
  }
}

}  // namespace

// Builds the tree with an explicit stack of open sections, so nesting depth is
// limited by memory only, never by the thread's stack. The children and fields of
// the open sections wait on two shared stacks while their sections are open and
// move into the arena, fields in their final order, when a section closes; texts
// are terminated in place in the text, behind the point the parse has reached.
class TdfBuilder {
 public:
  TdfBuilder(os::Arena& arena, TdfNode& root, const char* path)
      : m_arena(arena), m_path(path ? path : "") {
    m_open.push_back({&root, 0, 0});
  }

  // False with the error message set when the text does not parse; false without
  // one when memory ran out.
  bool Build(char* text) {
    char* at = text;
    while (at) {
      at = skipWhite(at);
      const OpenSection& open = m_open.back();
      if (*at == '\0') {
        if (m_open.size() > 1) return fail("End of file - nextblock not zero", *open.node);
        return closeSection();
      }
      if (*at == '}') {
        // At the top level a closing brace also ends the document.
        const bool top = m_open.size() == 1;
        if (!closeSection()) return false;
        if (top) return true;
        ++at;
      } else if (*at == '[') {
        at = beginSection(at, *open.node);
      } else {
        at = addField(at, *open.node);
      }
    }
    return false;
  }

  const std::string& Error() const { return m_error; }

 private:
  using FieldView = std::pair<std::string_view, std::string_view>;
  struct OpenSection {
    TdfNode* node;
    size_t firstChild;  // where its children start on m_children
    size_t firstField;  // where its fields start on m_fields
  };

  static char* skipWhite(char* at) {
    while (isWhite(*at)) ++at;
    return at;
  }

  // The text is not needed again up to the end of the view, so its end becomes
  // the terminator.
  static const char* terminate(std::string_view text) {
    const_cast<char*>(text.data())[text.size()] = '\0';
    return text.data();
  }

  char* beginSection(char* at, TdfNode& parent) {
    char* close = std::strchr(at + 1, ']');
    if (!close) {
      fail("Sub-record - closing ']' not found", parent);
      return nullptr;
    }
    const std::string_view name = trimmed(at + 1, close);
    char* brace = skipWhite(close + 1);
    if (*brace != '{') {
      fail("Sub-record - opening '{' not found", parent);
      return nullptr;
    }
    void* place = m_arena.allocate(sizeof(TdfNode), alignof(TdfNode));
    if (!place) return nullptr;
    auto* child = new (place) TdfNode(terminate(name));
    m_children.push_back(child);
    m_open.push_back({child, m_children.size(), m_fields.size()});
    return brace + 1;
  }

  char* addField(char* at, const TdfNode& node) {
    char* equals = std::strchr(at, '=');
    if (!equals) {
      fail("Data field - '=' not found", node);
      return nullptr;
    }
    char* semicolon = std::strchr(equals + 1, ';');
    if (!semicolon) {
      fail("Data field - ';' not found", node);
      return nullptr;
    }
    m_fields.emplace_back(trimmed(at, equals), trimmed(equals + 1, semicolon));
    return semicolon + 1;
  }

  // The order that inserting the fields one by one in file order gives: each
  // goes before the first field not below it without regard to case, or takes
  // that field's value when the key is spelled the same. So keys sort without
  // regard to case and, among keys equal that way, the latest comes first.
  // Sorting once keeps a large section from costing quadratic time. Returns the
  // number of fields written to out, which has room for all of them.
  size_t order(const FieldView* fields, size_t count, TdfNode::Field* out) {
    size_t written = 0;
    uint32_t lastKept = 0;  // the field whose key the last one written has
    const auto keyOf = [&](uint32_t i) { return fields[i].first; };
    forEachNoCaseRun(
        count, keyOf,
        [&](const uint32_t* first, const uint32_t* last) {
          // One run of equal keys in file order, built latest last, then turned.
          const size_t runStart = written;
          for (; first != last; ++first) {
            const FieldView& field = fields[*first];
            if (written > runStart && field.first == fields[lastKept].first) {
              out[written - 1].value = terminate(field.second);
            } else {
              out[written++] = {terminate(field.first), terminate(field.second)};
              lastKept = *first;
            }
          }
          std::reverse(out + runStart, out + written);
        },
        m_order);
    return written;
  }

  bool closeSection() {
    const OpenSection open = m_open.back();
    m_open.pop_back();
    TdfNode& node = *open.node;
    const size_t children = m_children.size() - open.firstChild;
    const size_t fields = m_fields.size() - open.firstField;
    // The 32-bit counts of the interface hold any section a text of 2 GB can make.
    node.m_children = m_arena.allocateArray<TdfNode*>(children);
    node.m_fields = m_arena.allocateArray<TdfNode::Field>(fields);
    if (!node.m_children || !node.m_fields) return false;
    std::copy(m_children.begin() + std::ptrdiff_t(open.firstChild), m_children.end(),
              node.m_children);
    node.m_childCount = int32_t(children);
    node.m_fieldCount = int32_t(order(m_fields.data() + open.firstField, fields, node.m_fields));
    m_children.resize(open.firstChild);
    m_fields.resize(open.firstField);
    return true;
  }

  bool fail(const char* reason, const TdfNode& node) {
    char message[2000];
    std::snprintf(message, sizeof message,
                  "Parse error in .TDF File! %s - name = '%s' from file %s", reason, node.m_name,
                  m_path);
    m_error = message;
    return false;
  }

  os::Arena& m_arena;
  const char* m_path;
  std::vector<OpenSection> m_open;
  std::vector<TdfNode*> m_children;
  std::vector<FieldView> m_fields;
  std::vector<uint32_t> m_order;
  std::string m_error;
};

TdfFile::TdfFile()
    : m_arena([](size_t size) { return Vendrak_MallocTagged("TDF section", size); }, Vendrak_Free) {
}

void TdfFile::Clear() {
  m_root = nullptr;
  m_current = nullptr;
  m_arena.clear();
  m_text.reset();
}

void TdfFile::Parse(const char* text, int64_t length, const char* path) {
  std::string error;
  if (!TryParse(text, length, path, &error) && !error.empty()) GameApp::FatalError(error.c_str());
}

bool TdfFile::TryParse(const char* text, int64_t length, const char* path, std::string* error) {
  Clear();
  if (length < 0 || !text) length = 0;
  m_text = AllocateTagged("TDF file", size_t(length) + 1);
  void* place = m_arena.allocate(sizeof(TdfNode), alignof(TdfNode));
  if (!m_text || !place) {
    Clear();
    return false;
  }
  char* buffer = reinterpret_cast<char*>(m_text.get());
  std::memcpy(buffer, text ? text : "", size_t(length));
  buffer[length] = '\0';
  blankComments(buffer);
  auto* root = new (place) TdfNode("root");
  TdfBuilder builder(m_arena, *root, path);
  if (builder.Build(buffer)) {
    m_root = root;
    return true;
  }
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

bool TdfFile::select(TdfNode* found) {
  m_current = found;
  return found != nullptr;
}

bool TdfFile::SelectSection(const char* name) {
  const TdfNode* in = m_current ? m_current : m_root;
  return select(in ? in->FindChild(name) : nullptr);
}

bool TdfFile::SelectSectionByIndex(int32_t index) {
  const TdfNode* in = m_current ? m_current : m_root;
  return select(in ? in->GetChild(index) : nullptr);
}
