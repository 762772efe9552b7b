/*
 * Keeps the program's resources in one process-wide store of maps keyed by numeric id. The
 * Register functions put an entry in, and a later registration under the same id replaces the
 * earlier one. The Load and Find functions look an id up and give an empty value or null when it
 * has nothing of that kind. Icons and bitmaps are stored as factories, so each load builds a new
 * one. Dialog units become pixels through the metrics of the dialog's font.
 */
#include "platform/afx/resources.h"

#include <QFontMetrics>
#include <algorithm>
#include <map>

namespace afx {
namespace {

// Resources are registered and read on the GUI thread only.
struct Store {
  std::map<UINT, std::string> strings;
  std::map<UINT, std::vector<MenuItem>> menus;
  std::map<UINT, std::vector<Accelerator>> accelerators;
  std::map<UINT, ToolbarResource> toolbars;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, std::function<QIcon()>> icons;
  std::map<UINT, std::function<QImage()>> bitmaps;
};

Store& TheStore() {
  // The store is built on first use, so registrations made during start-up find it ready whatever
  // order static objects are built in.
  static Store store;
  return store;
}

template <typename Map>
const typename Map::mapped_type* Find(const Map& map, UINT id) {
  auto it = map.find(id);
  // The pointer refers into the map's node, which std::map leaves in place as other ids are added.
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

CSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The alphabet's advance over 26 is the average width, then halved with rounding up: an alphabet
  // 182 pixels wide gives 182/26 = 7, and (7+1)/2 = 4. Both units are at least 1.
  return {std::max(1, (alphabet / 26 + 1) / 2), std::max(1, metrics.height())};
}

CRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
  const CSize base = DialogBaseUnits(font);
  // The origin and the size convert separately, each truncated. With base units 4 by 16, x 10 and
  // width 50 give left 10 and right 60; y 8 and height 14 give top 16 and bottom 16+28 = 44.
  const int left = x * base.cx / 4;
  const int top = y * base.cy / 8;
  return CRect(left, top, left + width * base.cx / 4, top + height * base.cy / 8);
}

MenuItem Item(std::string text, UINT id) {
  return MenuItem{std::move(text), id, {}};
}
// A value-initialised item has empty text, id 0 and no items, which marks it as a separator.
MenuItem Separator() {
  return MenuItem{};
}
// An id of 0 with a non-empty item list makes the item a popup rather than a command.
MenuItem Popup(std::string text, std::vector<MenuItem> items) {
  return MenuItem{std::move(text), 0, std::move(items)};
}

void RegisterString(UINT id, std::string text) {
  TheStore().strings[id] = std::move(text);
}
void RegisterMenu(UINT id, std::vector<MenuItem> menu) {
  TheStore().menus[id] = std::move(menu);
}
void RegisterAccelerators(UINT id, std::vector<Accelerator> table) {
  TheStore().accelerators[id] = std::move(table);
}
void RegisterToolbar(UINT id, ToolbarResource toolbar) {
  TheStore().toolbars[id] = std::move(toolbar);
}
void RegisterDialog(UINT id, DialogTemplate dialog) {
  TheStore().dialogs[id] = std::move(dialog);
}
void RegisterIcon(UINT id, std::function<QIcon()> icon) {
  TheStore().icons[id] = std::move(icon);
}

void RegisterBitmap(UINT id, std::function<QImage()> bitmap) {
  TheStore().bitmaps[id] = std::move(bitmap);
}

std::string LoadString(UINT id) {
  const std::string* s = Find(TheStore().strings, id);
  return s ? *s : std::string();
}

const std::vector<MenuItem>* FindMenu(UINT id) {
  return Find(TheStore().menus, id);
}
const std::vector<Accelerator>* FindAccelerators(UINT id) {
  return Find(TheStore().accelerators, id);
}
const ToolbarResource* FindToolbar(UINT id) {
  return Find(TheStore().toolbars, id);
}
const DialogTemplate* FindDialog(UINT id) {
  return Find(TheStore().dialogs, id);
}

QIcon LoadIcon(UINT id) {
  const auto* factory = Find(TheStore().icons, id);
  return factory ? (*factory)() : QIcon();
}

QImage LoadBitmap(UINT id) {
  const auto* factory = Find(TheStore().bitmaps, id);
  return factory ? (*factory)() : QImage();
}

std::string CommandPrompt(UINT id) {
  const std::string s = LoadString(id);
  // Without a newline, find gives npos and substr runs to the end, so the whole string is the
  // prompt. An unknown id gives an empty prompt.
  return s.substr(0, s.find('\n'));
}

std::string CommandTooltip(UINT id) {
  const std::string s = LoadString(id);
  const std::size_t nl = s.find('\n');
  // "Open\nOpen a file" gives "Open a file"; a string without a newline has no tooltip.
  return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

}  // namespace afx
