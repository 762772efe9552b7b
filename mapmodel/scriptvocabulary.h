#pragma once
// The fixed vocabularies of the scenario script: 26 conditions and 26 actions in
// the order the pick lists show them, with the type ids the scenario data file
// stores and the key types of their placeholders.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class ScriptKeyType { Value, UnitType, Player, Location, TextString, Flag };

struct ScriptVocabularyEntry {
  // The template names its keys in angle brackets ("Set flag <flag> to <value>");
  // the format replaces each with "<%s>" and is what a clause stores as its text.
  const char* templateText;
  const char* format;
  int32_t type;
};

constexpr int kScriptVocabularySize = 26;

std::span<const ScriptVocabularyEntry, kScriptVocabularySize> ScriptConditionVocabulary();
std::span<const ScriptVocabularyEntry, kScriptVocabularySize> ScriptActionVocabulary();

// One placeholder of a template: its name between the angle brackets and its key type.
struct ScriptPlaceholder {
  std::string_view name;
  ScriptKeyType type;
};

// The placeholders of a template, in order (at most five). A placeholder takes the
// first key type that agrees with it over the length of the shorter of the two,
// ignoring case, so "value1" is a value. The names point into the template.
std::vector<ScriptPlaceholder> ScriptPlaceholdersOf(std::string_view templateText);
// Their key types alone.
std::vector<ScriptKeyType> ScriptKeyTypesOf(std::string_view templateText);
