#pragma once
// Command-line switches of the support library. A switch is present when its
// text occurs anywhere in the raw command line (program path included), in any
// case, followed by the end of the line, a blank or "=". Callers read each
// option once and keep it.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t VENDRAK_LIBRARY_SWITCH_COUNT = 21;
extern const char* const Vendrak_LibrarySwitches[VENDRAK_LIBRARY_SWITCH_COUNT];

// Position right behind the matched switch in the process's command line, or
// null when the switch is absent, null or empty.
const char* Vendrak_FindSwitch(const char* switchText);

// Starts from the default; an on switch present makes it true, an off switch
// present makes it false whatever the on switches said. The label and the
// number are for the reader's benefit only.
bool Vendrak_GetSwitchFlag(const char* label, int unused, bool defaultValue, const char* onSwitch1,
                           const char* offSwitch1, const char* onSwitch2 = nullptr,
                           const char* offSwitch2 = nullptr);

// The number behind the switch (after blanks, tabs and "="), hexadecimal with
// "0x", else signed decimal; the default when the switch or the number is absent.
int32_t Vendrak_GetSwitchValue(const char* label, int unused, int32_t defaultValue,
                               const char* switchText);

// True when the text begins, in any case, with one of the library's switches.
bool Vendrak_IsLibrarySwitch(const char* text);

namespace vendrak {

// The process's command line as one text: the arguments joined by blanks.
std::string_view rawCommandLine();
// The switch search over a given line; returns the offset behind the match or
// npos.
size_t findSwitchIn(std::string_view line, std::string_view switchText);
// The number parse of Vendrak_GetSwitchValue over a given text.
int32_t parseSwitchValue(std::string_view text, int32_t defaultValue);

}  // namespace vendrak
