/*
 * Builds the chooser's lines from the manager and keeps the selection inside the list.
 * ZephRunChooser goes to a replaceable runner, which is the Qt dialog unless another is set.
 */
#include "renderer/choosermodel.h"

#include <cstdio>

#include "renderer/zephmanager.h"

ZephChooserModel::ZephChooserModel(IZephManager& manager) {
  while (manager.Next()) {
    char line[512];
    // snprintf cuts a longer "name: description" to 511 characters.
    std::snprintf(line, sizeof line, "%s: %s", manager.GetName(), manager.GetDescription());
    m_lines.emplace_back(line);
  }
  if (!m_lines.empty()) m_selected = 0;
}

void ZephChooserModel::select(int index) {
  // Qt reports -1 when no row is current, so -1 is accepted; any other out-of-range index is
  // ignored.
  if (index >= -1 && index < static_cast<int>(m_lines.size())) m_selected = index;
}

int ZephChooserModel::finish(Command command) const {
  return command == Command::Cancel ? -1 : m_selected;
}

int ZephRunChooserDialog(ZephChooserModel& model);  // choosedialog.cpp

namespace {
ZephChooserRunner g_runner = ZephRunChooserDialog;
}

ZephChooserRunner ZephSetChooserRunner(ZephChooserRunner runner) {
  const ZephChooserRunner old = g_runner;
  // Null puts the dialog back; the previous runner is returned so a test can restore it.
  g_runner = runner != nullptr ? runner : ZephRunChooserDialog;
  return old;
}

int ZephRunChooser(ZephChooserModel& model) {
  return g_runner(model);
}
