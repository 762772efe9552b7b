#include "editor/mapsizefields.h"

#include "editor/resource.h"
#include "mapmodel/mapdata.h"
#include "platform/afx/winapp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The first line of the edit (at most 256 characters) read as a decimal integer;
// anything that is not a number reads as 0.
int32_t ReadUnitsField(const CDialog& dialog, UINT nID) {
  std::string text = dialog.GetDlgItemText(nID);
  text = text.substr(0, std::min(text.find_first_of("\r\n"), size_t(256)));
  errno = 0;
  const long number = std::strtol(text.c_str(), nullptr, 10);
  // A number beyond 32 bits is no size either; it must not wrap into one.
  if (errno == ERANGE || number > INT32_MAX || number < INT32_MIN) return 0;
  return int32_t(number);
}

}  // namespace

bool ReadMapSizeFields(const CDialog& dialog, int32_t& width, int32_t& height) {
  const int32_t w = ReadUnitsField(dialog, IDC_WIDTH);
  const int32_t h = ReadUnitsField(dialog, IDC_HEIGHT);
  const auto fits = [](int32_t units) { return units >= 1 && units <= MapData::kMaxUnits; };
  if (fits(w) && fits(h)) {
    width = w;
    height = h;
    return true;
  }
  const std::string text =
      "The map must be from 1 to " + std::to_string(MapData::kMaxUnits) + " units wide and high.";
  AfxMessageBox(text.c_str());
  return false;
}
