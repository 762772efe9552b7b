#pragma once
// What the built-in chooser dialog shows and answers, without any widgets: one
// line per entry that passes the manager's filter, the first one selected, and the
// index the dialog ends with.

#include <string>
#include <vector>

class IZephManager;

class ZephChooserModel {
 public:
  enum class Command { Ok, Cancel, DoubleClick };

  // Walks the manager with Next from its current cursor (after SetFilter: every
  // entry that passes the filter, in table order), which leaves the cursor at -1.
  explicit ZephChooserModel(IZephManager& manager);

  const std::vector<std::string>& lines() const { return m_lines; }
  int selected() const { return m_selected; }
  void select(int index);
  // The dialog's result: the selected line for OK and double-click, -1 for
  // Cancel or when nothing is selected.
  int finish(Command command) const;

  static constexpr const char* kTitle = "Choose a rendering device:";

 private:
  std::vector<std::string> m_lines;
  int m_selected = -1;
};

// Runs the dialog over a model and returns its result. Programs use the Qt dialog;
// tests put a scripted runner in its place.
using ZephChooserRunner = int (*)(ZephChooserModel& model);
ZephChooserRunner ZephSetChooserRunner(ZephChooserRunner runner);
int ZephRunChooser(ZephChooserModel& model);
