#pragma once
// The scenario data file (".lrd"): the changed defaults of the catalogue's units, the
// placed units and buildings, the nine rule lists of the scenario script and the
// triggers, in fixed-size little-endian records. Also the conversion between a unit's
// display name ("tedclass", a blank, its name) and its object name, which files store.
//
// Callers make a ScenarioFile on the stack for one call, on the map and the item
// catalogue they work on; it keeps only the catalogue's names, looked up once.
#include "mapmodel/scenarioscript.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class MapData;
class MapGameData;
class QovaBundle;

// The object name of a unit: its model file's name without folder and extension.
std::string_view ObjectNameOf(std::string_view modelPath);

class ScenarioFile {
 public:
  static constexpr float kVersion = 1.0f;
  static constexpr size_t kNameSize = 256;
  static constexpr size_t kUnitDefaultsSize = kNameSize + 4 * 4;
  static constexpr size_t kPlacedUnitSize = 2 * kNameSize + 14 * 4;
  static constexpr size_t kClauseSize = 4 + ScriptClause::kKeyCount * ScriptClause::kKeySize;
  static constexpr size_t kTriggerSize = kNameSize + 4 * 4;

  // The map of the view (null when there is none) and the item catalogue (null: no
  // defaults, and no name converts).
  ScenarioFile(MapData* map, MapGameData* catalogue);

  // Writes the file for the map, theScenarioScript and the catalogue. True only when
  // the file was made and every byte written; false without a map.
  bool Write(const char* path) const;
  // Reads the file (through the file system's search, or out of that one mounted
  // package only) into the map, the catalogue's unit defaults and theScenarioScript.
  // A missing file changes nothing; the only reports are message boxes.
  void Read(const char* path, QovaBundle* from = nullptr);
  // The same from the file's bytes. A short or damaged file reads as far as its
  // complete records go.
  void ReadImage(std::span<const uint8_t> image);

  // Display name -> object name, and back; any other key comes back unchanged. Units
  // are searched before buildings; the result is cut to the 63 characters of a key.
  // `out` may be the key's own buffer.
  void ToFileName(char (&out)[ScriptClause::kKeySize], std::string_view key) const;
  void ToDisplayName(char (&out)[ScriptClause::kKeySize], std::string_view key) const;

 private:
  // Folded name -> the other name, first entry of a name winning.
  using NameTable = std::unordered_map<std::string, std::string>;
  void BuildNameTables();
  static void Convert(const NameTable& table, char (&out)[ScriptClause::kKeySize],
                      std::string_view key);

  MapData* m_map;
  MapGameData* m_catalogue;
  NameTable m_fileNames;     // display name -> object name
  NameTable m_displayNames;  // object name -> display name
};
