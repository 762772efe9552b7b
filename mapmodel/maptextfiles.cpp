// The use-only list (".tdf", TDF text naming the allowed units) and the briefing
// (".txt", the text as it stands).
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "platform/os/text.h"

#include <cstring>
#include <string>
#include <unordered_map>

bool MapData::WriteUseOnly(const char* path) const {
  if (m_useAllUnits) return true;
  std::string text;
  for (const UseOnlyEntry& entry : m_useOnly) {
    if (!entry.allowed) continue;
    text += '[';
    text += entry.unitName;
    text += "]\t{}\r\n";
  }
  return WriteMapFile(path, text);
}

bool MapData::ReadUseOnly(const char* path, QovaBundle* from) {
  if (m_useAllUnits) return true;
  TdfFile file;
  if (!LoadMapTdf(path, from, file)) return false;
  // The first entry of each name, so a long list costs one look-up per section.
  std::unordered_map<std::string, UseOnlyEntry*> entries;
  for (UseOnlyEntry& entry : m_useOnly) {
    entry.allowed = 0;
    entries.emplace(os::toLowerAscii(entry.unitName), &entry);
  }
  const TdfNode* root = file.GetRoot();
  for (int32_t i = 0; root && i < root->GetChildCount(); ++i) {
    char name[UseOnlyEntry::kNameSize] = {};
    root->GetChild(i)->GetName(name, int32_t(sizeof name) - 1);
    const auto found = entries.find(os::toLowerAscii(name));
    if (found != entries.end()) found->second->allowed = 1;
  }
  return true;
}

bool MapData::WriteBriefing(const char* path) const {
  const size_t length = strnlen(m_mission.briefing, sizeof m_mission.briefing - 1);
  return WriteMapFile(path, std::string_view(m_mission.briefing, length));
}

bool MapData::ReadBriefing(const char* path, QovaBundle* from) {
  QovaFile* file = OpenMapFile(path, from);
  if (!file) return false;
  const int32_t wanted =
      std::min<int32_t>(QovaFileSystem::GetLength(file), int32_t(sizeof m_mission.briefing) - 1);
  const int32_t read = wanted > 0 ? QovaFileSystem::Read(file, m_mission.briefing, wanted) : 0;
  QovaFileSystem::Close(file);
  // The text ends after the last byte read, so a shorter briefing leaves nothing of
  // a longer one behind.
  m_mission.briefing[std::max(read, 0)] = '\0';
  return read >= 0;
}
