/*
 * Converts the registry store's in-memory key tree to and from its text file form. Writing walks
 * the tree depth first and emits one section line per subkey with its full path, followed by that
 * key's values. Reading goes line by line: the header must come first, each section line picks the
 * current node in a ParseNode tree, and each value line sets a value on that node. ParseNode's
 * hash indexes merge repeated names in any case, and toKey turns the result into Keys whose
 * subkeys are sorted, which the binary searches in Key::findSubkey and Key::subkey rely on.
 */
#include "platform/os/registryformat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/os/bytes.h"
#include "platform/os/text.h"

namespace os::registry_detail {

namespace {

// The first line that is neither blank nor a ';' comment must equal this exactly, and
// formatRegistry writes it first.
constexpr std::string_view kHeader = "REGEDIT4";
// Every section path begins with this root name, compared without case when read; the tree's root
// node stands for it.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr size_t kMaxValueNameLength = 16383;

// Only C0 controls and DEL count, so bytes 0x80 and above pass and UTF-8 names are allowed.
bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A linear scan that returns the first match or nullptr, including on an empty container; the
// return type follows the container's constness, so one template serves both findValue overloads.
template <typename Items>
auto findNamed(Items& items, std::string_view name) -> decltype(&items[0]) {
  for (auto& item : items)
    if (equalNoCase(item.name, name)) return &item;
  return nullptr;
}

// The lower_bound comparator must order names the same way as the sort in ParseNode::toKey and the
// inserts in Key::subkey, or searches miss keys that exist.
bool lessFolded(const Key& key, std::string_view name) {
  return compareNoCase(key.name, name) < 0;
}

// ---- writing ----

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void appendHexList(std::string& out, const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  // Two lowercase digits per byte, joined by commas with no trailing comma: {0x01, 0xAB} gives
  // 01,ab; empty data writes nothing, which parseHexList reads back as empty.
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
}

// A string goes out as quoted text only when quoting gives back the same bytes.
bool quotable(const std::vector<uint8_t>& data) {
  // The data needs exactly one NUL and it must be last, because the reader appends one NUL to
  // quoted text; "ab\0" goes out quoted as "ab", while "ab" with no terminator goes out as
  // hex(1):61,62.
  if (data.empty() || data.back() != 0) return false;
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
  return text.find('\0') == std::string_view::npos && !hasControl(text);
}

void appendValue(std::string& out, const RegistryValue& value) {
  // The unnamed value is written as @, which parseValueLine maps back to an empty name.
  if (value.name.empty())
    out += '@';
  else
    appendQuoted(out, value.name);
  out += '=';
  switch (value.type) {
    case RegistryType::String:
      if (quotable(value.data)) {
        // Drops the terminator that quotable found at the end; the reader adds it back.
        appendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size() - 1));
      } else {
        out += "hex(1):";
        appendHexList(out, value.data);
      }
      break;
    case RegistryType::DWord:
      // Only a 4-byte DWORD has a dword: form; for example 42, stored as 2a,00,00,00, is written
      // dword:0000002a, and any other size keeps its bytes through hex(4).
      if (value.data.size() == 4) {
        char text[16];
        // "dword:" plus eight digits plus the NUL is 15 characters, which fits the 16-byte buffer.
        snprintf(text, sizeof text, "dword:%08x", ByteReader(value.data).u32le());
        out += text;
      } else {
        out += "hex(4):";
        appendHexList(out, value.data);
      }
      break;
    case RegistryType::Binary:
      out += "hex:";
      appendHexList(out, value.data);
      break;
  }
  out += '\n';
}

void appendKey(std::string& out, const Key& key, const std::string& path) {
  // Every subkey gets a section line, even one without values, so empty keys survive a round trip;
  // the recursion is as deep as the key paths, which splitKeyPath limits.
  out += "\n[" + path + "]\n";
  for (const RegistryValue& value : key.values) appendValue(out, value);
  for (const Key& sub : key.subkeys) appendKey(out, sub, path + "\\" + sub.name);
}

// ---- reading ----

// The tree while a file is read. Names are found through hash indexes and the
// subkeys sorted once at the end, so a file with very many keys or values, in
// any order, parses in about linear time.
struct ParseNode {
  std::string name;
  std::vector<RegistryValue> values;
  // The lowercased name maps to the value's position in values, so a repeated name finds its first
  // entry in constant time.
  std::unordered_map<std::string, size_t> valueIndex;  // folded name -> position
  // Children are held by pointer so a node reference from child() stays valid while its siblings
  // vector grows; parseRegistry keeps such a pointer as the current key across later section
  // lines.
  std::vector<std::unique_ptr<ParseNode>> children;
  std::unordered_map<std::string, size_t> childIndex;

  // The existing child of that name (any case) or a new one.
  ParseNode& child(std::string_view n) {
    // try_emplace records the position the new node will take before push_back; for a name already
    // seen in any case it returns the first node and keeps its spelling.
    auto [at, added] = childIndex.try_emplace(toLowerAscii(n), children.size());
    if (added) {
      children.push_back(std::make_unique<ParseNode>());
      children.back()->name = n;
    }
    return *children[at->second];
  }

  // As Key::setValue: a later line for the same name (any case) replaces type
  // and data and keeps the first spelling and position.
  void setValue(RegistryValue value) {
    // The unnamed value's empty name is an ordinary index key here, so a second @ line replaces
    // the first.
    auto [at, added] = valueIndex.try_emplace(toLowerAscii(value.name), values.size());
    if (added) {
      values.push_back(std::move(value));
    } else {
      values[at->second].type = value.type;
      values[at->second].data = std::move(value.data);
    }
  }

  Key toKey() {
    // Moves name and values out, which leaves this node empty, so toKey is meant to run once at
    // the end of parsing.
    Key key{std::move(name), std::move(values), {}};
    key.subkeys.reserve(children.size());
    for (const std::unique_ptr<ParseNode>& c : children) key.subkeys.push_back(c->toKey());
    // Children are collected in the order first seen and sorted only here, which keeps parsing
    // about linear.
    std::sort(key.subkeys.begin(), key.subkeys.end(),
              [](const Key& a, const Key& b) { return compareNoCase(a.name, b.name) < 0; });
    return key;
  }
};

// A quoted text at the start of `line`; moves `line` past it.
std::optional<std::string> takeQuoted(std::string_view& line) {
  if (line.empty() || line[0] != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      line.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (++i == line.size() || (line[i] != '\\' && line[i] != '"')) return std::nullopt;
      c = line[i];
    }
    out += c;
  }
  // No closing quote: the text fails and `line` is left unchanged.
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> parseHexList(std::string_view text) {
  std::vector<uint8_t> out;
  if (text.empty()) return out;
  // Each step takes one two-digit pair plus a comma: "01,ab" reads 01 at 0, finds the comma at 2,
  // reads ab at 3 and ends when 3 + 2 equals the size; "01," fails because the second pair would
  // run past the end.
  for (size_t i = 0;; i += 3) {
    if (i + 2 > text.size()) return std::nullopt;
    std::string_view pair = text.substr(i, 2);
    if (!std::all_of(pair.begin(), pair.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    out.push_back(static_cast<uint8_t>(*parseUInt("0x" + std::string(pair))));
    if (i + 2 == text.size()) return out;
    if (text[i + 2] != ',') return std::nullopt;
  }
}

std::optional<RegistryValue> parseValueLine(std::string_view line) {
  RegistryValue value;
  if (!line.empty() && line[0] == '@') {
    line.remove_prefix(1);
  } else {
    std::optional<std::string> name = takeQuoted(line);
    // An explicit empty quoted name is refused, so the unnamed value is only ever spelled @.
    if (!name || name->empty() || !validValueName(*name)) return std::nullopt;
    value.name = std::move(*name);
  }
  if (line.empty() || line[0] != '=') return std::nullopt;
  line.remove_prefix(1);
  std::optional<std::vector<uint8_t>> data;
  if (!line.empty() && line[0] == '"') {
    std::optional<std::string> text = takeQuoted(line);
    // Nothing may follow the closing quote.
    if (!text || !line.empty()) return std::nullopt;
    value.type = RegistryType::String;
    data = std::vector<uint8_t>(text->begin(), text->end());
    // Quoted text always gets a single NUL appended, the inverse of quotable.
    data->push_back(0);
  } else if (line.substr(0, 6) == "dword:") {
    std::string_view digits = line.substr(6);
    std::optional<uint64_t> v =
        digits.size() == 8 ? parseUInt("0x" + std::string(digits)) : std::nullopt;
    if (!v) return std::nullopt;
    value.type = RegistryType::DWord;
    data.emplace();
    ByteWriter(*data).u32le(static_cast<uint32_t>(*v));
  } else if (line.substr(0, 4) == "hex:") {
    value.type = RegistryType::Binary;
    data = parseHexList(line.substr(4));
  } else if (line.substr(0, 7) == "hex(1):" || line.substr(0, 7) == "hex(4):") {
    // The character after "hex(" tells String ('1') from DWord ('4').
    value.type = line[4] == '1' ? RegistryType::String : RegistryType::DWord;
    data = parseHexList(line.substr(7));
  }
  // A line whose data part matches none of the forms leaves data empty and fails.
  if (!data) return std::nullopt;
  value.data = std::move(*data);
  return value;
}

// "[HKEY_CURRENT_USER\A\B]" gives the key A\B (created with its parents).
ParseNode* parseSectionLine(ParseNode& root, std::string_view line) {
  // The caller has already checked that line[0] is '['.
  if (line.size() < 2 || line.back() != ']') return nullptr;
  std::string_view path = line.substr(1, line.size() - 2);
  if (!equalNoCase(path.substr(0, kRoot.size()), kRoot)) return nullptr;
  path.remove_prefix(kRoot.size());
  if (path.empty()) return &root;
  // Rejects lines such as [HKEY_CURRENT_USERX], where the root name runs on without a separator.
  if (path[0] != '\\') return nullptr;
  // splitKeyPath's depth and length limits keep the later recursion in toKey and appendKey
  // bounded.
  std::optional<std::vector<std::string>> names = splitKeyPath(path.substr(1));
  if (!names) return nullptr;
  ParseNode* key = &root;
  // Creates each missing parent; a second section for the same key returns the same node, so their
  // values merge.
  for (const std::string& name : *names) key = &key->child(name);
  return key;
}

}  // namespace

RegistryValue* Key::findValue(std::string_view n) {
  return findNamed(values, n);
}
const RegistryValue* Key::findValue(std::string_view n) const {
  return findNamed(values, n);
}
Key* Key::findSubkey(std::string_view n) {
  // Reuses the const search and removes constness from its result, which points into this
  // non-const key's vector.
  return const_cast<Key*>(std::as_const(*this).findSubkey(n));
}

const Key* Key::findSubkey(std::string_view n) const {
  auto at = std::lower_bound(subkeys.begin(), subkeys.end(), n, lessFolded);
  // lower_bound lands on the first name not below n, which is the key only if the two fold to the
  // same name.
  return at != subkeys.end() && equalNoCase(at->name, n) ? &*at : nullptr;
}

Key& Key::subkey(std::string_view n) {
  auto at = std::lower_bound(subkeys.begin(), subkeys.end(), n, lessFolded);
  if (at != subkeys.end() && equalNoCase(at->name, n)) return *at;
  // Inserting at the lower_bound position keeps subkeys sorted; as with any vector insert,
  // references to other subkeys may be invalidated.
  return *subkeys.insert(at, Key{std::string(n), {}, {}});
}

bool Key::removeSubkey(std::string_view n) {
  Key* existing = findSubkey(n);
  if (!existing) return false;
  // Turns the found pointer into an iterator through its offset from the vector's start.
  subkeys.erase(subkeys.begin() + (existing - subkeys.data()));
  return true;
}

void Key::setValue(std::string_view n, RegistryType type, std::vector<uint8_t> data) {
  // A match in any case keeps its stored spelling and its position; a new name is appended, so
  // values stay in first-written order.
  if (RegistryValue* existing = findValue(n)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values.push_back(RegistryValue{std::string(n), type, std::move(data)});
}

std::optional<std::vector<std::string>> splitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view name =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // "A\B" splits into A and B; "A\\B", a leading or a trailing '\' gives an empty component and
    // fails. The depth check runs before each new name is added, so at most kMaxKeyDepth names
    // pass.
    if (name.empty() || name.size() > 255 || hasControl(name) || names.size() == kMaxKeyDepth)
      return std::nullopt;
    names.emplace_back(name);
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

bool validValueName(std::string_view name) {
  return name.size() <= kMaxValueNameLength && !hasControl(name);
}

std::optional<Key> parseRegistry(std::string_view text) {
  ParseNode root;
  ParseNode* current = nullptr;
  bool sawHeader = false;
  // Decided before the loop consumes `text`.
  const bool blankOnly = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and ';' lines are skipped everywhere, including before the header.
    if (line.empty() || line[0] == ';') continue;
    if (!sawHeader) {
      if (line != kHeader) return std::nullopt;
      sawHeader = true;
    } else if (line[0] == '[') {
      // A malformed section line fails the whole file rather than being skipped.
      if (!(current = parseSectionLine(root, line))) return std::nullopt;
    } else {
      std::optional<RegistryValue> value = parseValueLine(line);
      // A value line before any section line has no key to go to and fails the file.
      if (!value || !current) return std::nullopt;
      current->setValue(std::move(*value));
    }
  }
  // A file with nothing in it (not even the header) holds no keys.
  if (!sawHeader && !blankOnly) return std::nullopt;
  return root.toKey();
}

std::string formatRegistry(const Key& root) {
  std::string out(kHeader);
  out += '\n';
  // The root gets a section only when it has values; subkeys follow in sorted order, so one tree
  // always formats to the same text.
  if (!root.values.empty()) {
    out += "\n[" + std::string(kRoot) + "]\n";
    for (const RegistryValue& value : root.values) appendValue(out, value);
  }
  for (const Key& sub : root.subkeys) appendKey(out, sub, std::string(kRoot) + "\\" + sub.name);
  return out;
}

}  // namespace os::registry_detail
