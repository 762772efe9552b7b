// The map information file (".ota"): mission texts, world, size, start positions,
// the use-only reference and the scenario flag, as TDF text.
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "platform/os/text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

namespace {

constexpr const char* kCopyright = "Copyright (c) Vendrak Entertainment.  All rights reserved.";
constexpr std::string_view kSpecialPrefix = "special";
constexpr std::string_view kStartPosPrefix = "StartPos";

// The file's own name without folder and extension: "pack\zmap\duel.ota" gives duel.
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path.substr(0, path.rfind('.'));
}

// The number i of a section named "special%d" (any letter case), or -1.
int64_t SpecialIndex(std::string_view name) {
  if (!os::startsWithNoCase(name, kSpecialPrefix)) return -1;
  const std::string_view digits = name.substr(kSpecialPrefix.size());
  // Only the form "%d" writes: no sign, no leading zero.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return -1;
  int32_t index = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  return error == std::errc() && end == digits.data() + digits.size() ? index : -1;
}

// The sections "special0" up to "special<count - 1>" in number order, each the first
// of its name. Only the sections present are visited, so a huge count costs nothing.
std::map<int64_t, const TdfNode*> StartSections(const TdfNode* specials, int32_t count) {
  std::map<int64_t, const TdfNode*> found;
  for (int32_t i = 0; specials && i < specials->GetChildCount(); ++i) {
    const TdfNode* child = specials->GetChild(i);
    const int64_t index = SpecialIndex(child->GetNameText());
    if (index >= 0 && index < count) found.emplace(index, child);
  }
  return found;
}

const TdfNode* Child(const TdfNode* node, const char* name) {
  return node ? node->FindChild(name) : nullptr;
}

}  // namespace

void MapData::WriteIndent(std::string& out, int level) {
  out.append(size_t(std::max(level, 0)), '\t');
}

std::string MapData::MakeTdfSafe(std::string_view value) {
  // A ';' would end the value early and an '=' start a field, as the scenario
  // properties dialog knows; a comment opener would blank the rest of the line (or
  // file) when the map is read again. The game reads none of them in a value.
  std::string safe(value);
  for (size_t i = 0; i < safe.size(); ++i) {
    const char c = safe[i];
    const bool opensComment =
        c == '/' && i + 1 < safe.size() && (safe[i + 1] == '/' || safe[i + 1] == '*');
    safe[i] = c == ';' ? ',' : c == '=' ? '-' : opensComment ? '\\' : c;
  }
  return safe;
}

void MapData::WriteKeyString(std::string& out, int level, const char* key, std::string_view value) {
  WriteIndent(out, level);
  out += key;
  out += '=';
  out += MakeTdfSafe(value);
  out += ";\r\n";
}

void MapData::WriteKeyInt(std::string& out, int level, const char* key, int32_t number) {
  WriteKeyString(out, level, key, std::to_string(number));
}

bool MapData::WriteOta(const char* path) const {
  if (!path) return false;
  std::string text;
  const auto line = [&text](int level, std::string_view words) {
    WriteIndent(text, level);
    text += words;
    text += "\r\n";
  };
  line(0, "[GlobalHeader]");
  line(1, "{");
  WriteKeyString(text, 1, "Copyright", kCopyright);
  WriteKeyString(text, 1, "missionname", m_mission.name);
  WriteKeyString(text, 1, "missiondescription", m_mission.description);
  WriteKeyString(text, 1, "zorvane", m_worldName);
  WriteKeyInt(text, 1, "numplayers", int32_t(m_startPositions.size()));
  WriteKeyString(
      text, 1, "size",
      std::to_string(m_width / kCellsPerUnit) + " x " + std::to_string(m_height / kCellsPerUnit));
  WriteKeyString(text, 1, "memory", "32 MB");
  if (!m_useAllUnits) WriteKeyString(text, 1, "useonlyunits", std::string(BaseName(path)) + ".tdf");
  WriteKeyInt(text, 1, "hasscenario", HasScenario() ? 1 : 0);
  line(1, "[Map Data]");
  line(2, "{");
  WriteKeyString(text, 2, "Type", "Network 1");
  WriteKeyString(text, 2, "aiprofile", "DEFAULT");
  line(2, "[specials]");
  line(3, "{");
  for (size_t i = 0; i < m_startPositions.size(); ++i) {
    const StartPosition& start = m_startPositions[i];
    line(3, "[special" + std::to_string(i) + "]");
    line(4, "{");
    WriteKeyString(text, 4, "specialwhat",
                   std::string(kStartPosPrefix) + std::to_string(start.player));
    WriteKeyInt(text, 4, "XPos", start.x);
    WriteKeyInt(text, 4, "ZPos", start.z);
    line(4, "}");
  }
  line(3, "}");
  line(2, "}");
  line(1, "}");
  return WriteMapFile(path, text);
}

bool MapData::ReadOta(const char* path, QovaBundle* from) {
  TdfFile file;
  if (!LoadMapTdf(path, from, file)) return false;
  ApplyOta(file);
  return true;
}

bool MapData::OtaRestrictsUnits(const TdfFile& file) {
  const TdfNode* header = Child(file.GetRoot(), "GlobalHeader");
  return header && header->GetValue("useonlyunits");
}

void MapData::ApplyOta(const TdfFile& file) {
  const TdfNode* header = Child(file.GetRoot(), "GlobalHeader");
  const auto getString = [header](char* buffer, size_t size, const char* key) {
    buffer[0] = '\0';
    if (header) header->GetString(buffer, key, int32_t(size), "");
  };
  getString(m_worldName, sizeof m_worldName, "zorvane");
  getString(m_mission.name, sizeof m_mission.name, "missionname");
  getString(m_mission.description, sizeof m_mission.description, "missiondescription");
  m_useAllUnits = !OtaRestrictsUnits(file);

  const int32_t count = header ? header->GetInt("numplayers", 0) : 0;
  const TdfNode* specials = Child(Child(header, "Map Data"), "specials");
  bool refusedOne = false;
  for (const auto& [index, section] : StartSections(specials, count)) {
    char what[kNameSize] = {};
    section->GetString(what, "specialwhat", int32_t(sizeof what), "");
    const std::string_view text(what);
    const int64_t player = text.size() > kStartPosPrefix.size()
                               ? os::leadingInt(text.substr(kStartPosPrefix.size()))
                               : 0;
    // One message for a file full of start positions without a player is enough.
    if (player < 1) {
      if (refusedOne) continue;
      refusedOne = true;
    }
    SetStartPosition(section->GetInt("XPos", 0), section->GetInt("ZPos", 0),
                     int32_t(std::clamp<int64_t>(player - 1, -1, kPlayerCount)));
  }
}
