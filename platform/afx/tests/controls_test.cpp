/*
 * Tests the Qt-backed controls through dialogs built from registered templates: list boxes, edits,
 * combo boxes, check boxes, spin arrows, check lists and a tree. Each fixture registers its
 * template in SetUp and starts a Qt session. A test then either runs the dialog modally through a
 * modal hook whose play function acts as the user, or creates it modeless and attaches wrappers to
 * its items. The dialogs record every WM_COMMAND they receive, so the tests can check that changes
 * made on the widgets, standing for the user, raise notifications while the program's own calls
 * stay silent. The later tests check that each control gives back exactly the bytes it was given,
 * keeps line ends and encodings through edits, and counts its text limit in stored bytes.
 */
#include "platform/afx/checklistbox.h"
#include "platform/afx/combobox.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"
#include "platform/afx/resources.h"
#include "platform/afx/spinbutton.h"
#include "platform/afx/treectrl.h"
#include "testsupport/keyboard.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

#include <string>
#include <utility>
#include <vector>

namespace {

// Template and control ids for the first dialog; each recorded notification carries the sending
// control's id in its low word.
constexpr UINT kTemplate = 310;
constexpr UINT kList = 1000;
constexpr UINT kNotes = 1001;

// A dialog that binds both controls and records the list's notifications.
class ControlsDialog : public CDialog {
 public:
  // The recorder takes every WM_COMMAND unchanged, so each entry holds the notification code in
  // its high word and the control id in its low word.
  ControlsDialog() : CDialog(kTemplate) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
  }
  CListBox list;
  CEdit notes;
  std::vector<WPARAM> notifications;

 protected:
  // Binds the wrappers to the template's items when the dialog starts, so the play function can
  // use list and notes directly.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kList, list);
    DDX_Control(pDX, kNotes, notes);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The template has a cancel button so each play function can end the modal run with
    // ClickButton(IDCANCEL).
    afx::RegisterDialog(kTemplate,
                        {"Controls",
                         {300, 200},
                         {{afx::ControlKind::ListBox, kList, "", {5, 5, 295, 80}},
                          {afx::ControlKind::ReadOnlyMultiLineEdit, kNotes, "", {5, 85, 295, 160}},
                          {afx::ControlKind::Button, IDCANCEL, "Cancel", {110, 165, 180, 190}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
  }
  void TearDown() override { m_session.reset(); }

  // Runs the dialog with the user's moves.
  void Run(ControlsDialog& dialog, std::function<void()> play) {
    // Stands in for the user: when DoModal reaches the hook, RunDialog runs the moves while the
    // dialog is up, and file dialogs are declined with IDCANCEL.
    struct User : afx::ModalHook {
      std::function<void()> play;
      intptr_t RunDialog(CDialog&) override {
        play();
        return 0;
      }
      intptr_t RunFileDialog(CFileDialog&) override { return IDCANCEL; }
    } user;
    user.play = std::move(play);
    // The previous hook is put back once DoModal returns, so dialogs run later see the hook they
    // had before.
    afx::ModalHook* previous = afx::SetModalHook(&user);
    dialog.DoModal();
    afx::SetModalHook(previous);
  }

  // Declared before the session, so the application object is destroyed after it.
  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
};

// Indices follow insertion order; a selection past the last line fails with LB_ERR and also leaves
// nothing selected, and GetText out of range gives an empty string.
TEST_F(ControlsTest, TheListBoxKeepsItsLinesAndAnswersLbErrOutsideThem) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    EXPECT_EQ(0, dialog.list.AddString("first"));
    EXPECT_EQ(1, dialog.list.AddString("caf\xE9"));
    EXPECT_EQ(LB_ERR, dialog.list.GetCurSel());
    EXPECT_EQ(1, dialog.list.SetCurSel(1));
    EXPECT_EQ(1, dialog.list.GetCurSel());
    EXPECT_EQ("caf\xE9", dialog.list.GetText(1));
    EXPECT_EQ(LB_ERR, dialog.list.SetCurSel(2));
    EXPECT_EQ(LB_ERR, dialog.list.GetCurSel());
    EXPECT_EQ("", dialog.list.GetText(5));
    dialog.ClickButton(IDCANCEL);
  });
}

TEST_F(ControlsTest, ADoubleClickReachesTheDialogAsACommandNotification) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    dialog.list.AddString("only");
    auto* widget = qobject_cast<QListWidget*>(dialog.GetDlgItem(kList)->GetWidget());
    ASSERT_NE(nullptr, widget);
    // Emitting the widget's signal plays the user's double-click; with kList at 1000, the one
    // recorded wParam is LBN_DBLCLK in the high word over 1000.
    emit widget->itemDoubleClicked(widget->item(0));
    dialog.ClickButton(IDCANCEL);
  });
  EXPECT_EQ(std::vector<WPARAM>{(WPARAM(LBN_DBLCLK) << 16) | kList}, dialog.notifications);
}

TEST_F(ControlsTest, TheNotesAreReadOnlyLatin1TextWithCrLfLineEnds) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    // The text holds a CR LF, a lone LF and a Latin-1 byte; all must come back unchanged through
    // both the wrapper and GetDlgItemText.
    dialog.notes.SetWindowText("one\r\ntwo\nno-break\xA0space");
    EXPECT_EQ("one\r\ntwo\nno-break\xA0space", dialog.notes.GetWindowText());
    EXPECT_EQ(dialog.notes.GetWindowText(), dialog.GetDlgItemText(kNotes));
    auto* widget = dialog.GetDlgItem(kNotes)->GetWidget();
    EXPECT_TRUE(widget->property("readOnly").toBool());
    dialog.ClickButton(IDCANCEL);
  });
}

}  // namespace

namespace {

constexpr UINT kChoicesTemplate = 311;
constexpr UINT kCheck = 1002;
constexpr UINT kCombo = 1003;
constexpr UINT kSorted = 1004;
constexpr UINT kLabel = 1005;

class ChoicesDialog : public CDialog {
 public:
  // The desktop as parent makes the dialog a top-level window; MapCommand records the bare id
  // kCheck when a command for the check box is handled.
  ChoicesDialog() : CDialog(kChoicesTemplate, CWnd::GetDesktopWindow()) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
    MapCommand(kCheck, [this] { notifications.push_back(kCheck); });
  }
  std::vector<WPARAM> notifications;
};

class ChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The label's ampersand marks a mnemonic; the test below expects the label to be tied as buddy
    // to the drop-down listed after it.
    afx::RegisterDialog(kChoicesTemplate,
                        {"Choices",
                         {300, 200},
                         {{afx::ControlKind::CheckBox, kCheck, "&Check", {5, 5, 150, 25}},
                          {afx::ControlKind::Static, kLabel, "Event &1:", {5, 30, 60, 50}},
                          {afx::ControlKind::DropDownList, kCombo, "", {65, 30, 295, 50}},
                          {afx::ControlKind::SortedListBox, kSorted, "", {5, 55, 295, 190}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
  }
  void TearDown() override { m_session.reset(); }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
};

TEST_F(ChoicesTest, AModelessDialogOwnedByTheDesktopStandsAlone) {
  ChoicesDialog dialog;
  // Create with the desktop gives a window with no Qt parent, left hidden until the program shows
  // it.
  ASSERT_TRUE(dialog.Create(kChoicesTemplate, CWnd::GetDesktopWindow()));
  EXPECT_TRUE(dialog.GetWidget()->isWindow());
  EXPECT_EQ(dialog.GetWidget()->parentWidget(), nullptr);
  EXPECT_FALSE(dialog.IsWindowVisible()) << "shown when the program says so";
  auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(kLabel)->GetWidget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->buddy(), dialog.GetDlgItem(kCombo)->GetWidget());
  dialog.DestroyWindow();
}

TEST_F(ChoicesTest, ChecksListsAndDropDownsTellOnlyTheUsersChoices) {
  ChoicesDialog dialog;
  // Created without an owner argument; the wrappers are then attached to the items the template
  // built.
  ASSERT_TRUE(dialog.Create(kChoicesTemplate));
  CComboBox combo;
  CListBox sorted;
  ASSERT_TRUE(combo.Attach(dialog.GetDlgItem(kCombo)));
  ASSERT_TRUE(sorted.Attach(dialog.GetDlgItem(kSorted)));

  // Program-side changes: none of these calls may record a notification.
  dialog.CheckDlgButton(kCheck, 1);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kCheck), 1u);
  EXPECT_EQ(combo.AddString("Clockticks"), 0);
  EXPECT_EQ(combo.AddString("Divides"), 1);
  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "Divides");
  EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
  // The sorted list inserts ignoring case and returns the new line's index: render at 0, Audio
  // before it at 0, load between them at 1, which leaves render at 2.
  EXPECT_EQ(sorted.AddString("render"), 0);
  EXPECT_EQ(sorted.AddString("Audio"), 0);
  EXPECT_EQ(sorted.AddString("load"), 1);
  EXPECT_EQ(sorted.GetText(2), "render");
  // FindStringExact from -1 searches the whole list ignoring case, so LOAD finds load at 1.
  EXPECT_EQ(sorted.FindStringExact(-1, "LOAD"), 1);
  EXPECT_EQ(sorted.FindStringExact(-1, "missing"), LB_ERR);
  sorted.SetCurSel(2);
  EXPECT_TRUE(dialog.notifications.empty()) << "the program's own changes tell nothing";

  // Changes made on the widgets stand for the user: the click clears the check set above, the
  // combo moves from 1 to 0 and the list from 2 to 0, each recording one notification in that
  // order.
  qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kCheck)->GetWidget())->click();
  qobject_cast<QComboBox*>(dialog.GetDlgItem(kCombo)->GetWidget())->setCurrentIndex(0);
  qobject_cast<QListWidget*>(dialog.GetDlgItem(kSorted)->GetWidget())->setCurrentRow(0);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kCheck), 0u);
  // The check box entry is the bare id; the combo and list entries carry their selection-change
  // codes in the high word.
  const std::vector<WPARAM> expected{kCheck, (WPARAM(CBN_SELCHANGE) << 16) | kCombo,
                                     (WPARAM(LBN_SELCHANGE) << 16) | kSorted};
  EXPECT_EQ(dialog.notifications, expected);
  // ResetContent empties both and drops the combo's selection, which then reads back as CB_ERR.
  sorted.ResetContent();
  combo.ResetContent();
  EXPECT_EQ(sorted.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  dialog.DestroyWindow();
}

}  // namespace

namespace {

constexpr UINT kSteppedTemplate = 312;
constexpr UINT kNumber = 1010;
constexpr UINT kArrows = 1011;
constexpr UINT kChecks = 1012;
constexpr UINT kPlainList = 1013;

class SteppedDialog : public CDialog {
 public:
  SteppedDialog() : CDialog(kSteppedTemplate, CWnd::GetDesktopWindow()) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
  }
  std::vector<WPARAM> notifications;
};

class SteppedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kSteppedTemplate,
                        {"Stepped",
                         {300, 200},
                         {{afx::ControlKind::Edit, kNumber, "", {5, 5, 80, 25}},
                          {afx::ControlKind::Spin, kArrows, "", {80, 5, 96, 25}},
                          {afx::ControlKind::CheckListBox, kChecks, "", {5, 30, 295, 120}},
                          {afx::ControlKind::ListBox, kPlainList, "", {5, 125, 295, 190}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
    // The dialog is created modeless here, so each test starts with its items already built.
    ASSERT_TRUE(m_dialog.Create(kSteppedTemplate));
  }
  void TearDown() override {
    // The dialog's window is destroyed before the session is reset.
    m_dialog.DestroyWindow();
    m_session.reset();
  }

  QLineEdit* Number() {
    return qobject_cast<QLineEdit*>(m_dialog.GetDlgItem(kNumber)->GetWidget());
  }
  void ClickArrow(int which) {
    // Index 0 is the up arrow and 1 the down arrow, as the cases below use them.
    m_dialog.GetDlgItem(kArrows)->GetWidget()->findChildren<QToolButton*>().at(which)->click();
  }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
  SteppedDialog m_dialog;
};

TEST_F(SteppedTest, ArrowsStepTheBuddysNumberWithinTheRangeWhileTypedTextStaysFree) {
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Attach(m_dialog.GetDlgItem(kArrows)));
  // Attaching the spin wrapper to the edit fails, and after that failure it can still be attached
  // to the arrows.
  EXPECT_FALSE(spin.Attach(m_dialog.GetDlgItem(kNumber)));
  ASSERT_TRUE(spin.Attach(m_dialog.GetDlgItem(kArrows)));
  // SetBuddy returns the earlier buddy, none here.
  EXPECT_EQ(spin.SetBuddy(m_dialog.GetDlgItem(kNumber)), nullptr);
  spin.SetRange32(100, -5);  // either order
  int lower = 0, upper = 0;
  // The range reads back ordered, -5 to 100.
  spin.GetRange32(lower, upper);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 100);
  // Setting the position writes it into the buddy as text without recording EN_CHANGE.
  spin.SetPos32(40);
  EXPECT_EQ(Number()->text(), "40");
  EXPECT_TRUE(m_dialog.notifications.empty()) << "the program's own position tells nothing";

  const WPARAM changed = (WPARAM(EN_CHANGE) << 16) | kNumber;
  struct Case {
    const char* typed;  // nullptr: leave the text as it is
    int arrow;          // 0 up, 1 down, -1 the Up key in the edit
    const char* shown;
  };
  // Each case starts from the text the previous one left: 40 up gives 41; typed 150 is read
  // clamped to 100 and the Up key stays there; the overflowing number reads as 100, so down gives
  // 99; 7 apples reads its leading 7, so down gives 6; abc has no number, so the last position 6
  // is used and up gives 7; -5 is the lower bound, so down stays.
  const Case cases[] = {
      {nullptr, 0, "41"},   {"150", -1, "100"}, {"99999999999999999999", 1, "99"},
      {"7 apples", 1, "6"}, {"abc", 0, "7"},    {"-5", 1, "-5"},
  };
  for (const Case& c : cases) {
    if (c.typed) Number()->setText(c.typed);
    // Notifications from setting the text are dropped, so exactly one EN_CHANGE is expected from
    // each step, even where the text ends as it was, as with -5.
    m_dialog.notifications.clear();
    if (c.arrow < 0) {
      QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
      // The Up key sent to the edit steps like the up arrow.
      QApplication::sendEvent(Number(), &up);
    } else {
      ClickArrow(c.arrow);
    }
    EXPECT_EQ(Number()->text().toStdString(), c.shown) << (c.typed ? c.typed : "");
    EXPECT_EQ(m_dialog.notifications, std::vector<WPARAM>{changed}) << (c.typed ? c.typed : "");
  }
  Number()->setText("250");
  // Reading the position parses the buddy's text: 250 is clamped to 100, and text with no number
  // gives -5, where the last step left the position.
  EXPECT_EQ(spin.GetPos32(), 100) << "typed text is read clamped";
  Number()->setText("x");
  EXPECT_EQ(spin.GetPos32(), -5) << "no number: the last position";
}

TEST_F(SteppedTest, CheckMarksTellOnlyTheUsersChanges) {
  CCheckListBox checks;
  // A check-list wrapper refuses a plain list box, and while unattached AddString answers LB_ERR.
  EXPECT_FALSE(checks.Attach(m_dialog.GetDlgItem(kPlainList)));
  EXPECT_EQ(checks.AddString("x"), LB_ERR);
  ASSERT_TRUE(checks.Attach(m_dialog.GetDlgItem(kChecks)));
  // Equal strings are both kept, each at its own index.
  EXPECT_EQ(checks.AddString("Archer"), 0);
  EXPECT_EQ(checks.AddString("Archer"), 1);
  checks.SetCheck(1, 1);
  // Index 7 is past the end: setting it changes nothing and reading it gives 0.
  checks.SetCheck(7, 1);
  EXPECT_EQ(checks.GetCheck(0), 0);
  EXPECT_EQ(checks.GetCheck(1), 1);
  EXPECT_EQ(checks.GetCheck(7), 0);
  EXPECT_TRUE(m_dialog.notifications.empty());

  auto* list = qobject_cast<QListWidget*>(m_dialog.GetDlgItem(kChecks)->GetWidget());
  // Checking the item on the widget stands for the user and records CLBN_CHKCHANGE with kChecks in
  // the low word.
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(checks.GetCheck(0), 1);
  EXPECT_EQ(m_dialog.notifications, std::vector<WPARAM>{(WPARAM(CLBN_CHKCHANGE) << 16) | kChecks});
}

}  // namespace

namespace {

constexpr UINT kTextsTemplate = 313;
constexpr UINT kName = 1020;
constexpr UINT kCaption = 1021;
constexpr UINT kPress = 1022;
constexpr UINT kFrame = 1023;
constexpr UINT kStory = 1024;
constexpr UINT kPicks = 1025;
constexpr UINT kLines = 1026;
constexpr UINT kMarks = 1027;
constexpr UINT kTree = 1028;

// The same letters come from UTF-8 and from Latin-1, and a Latin-1 text may happen
// to be valid UTF-8: only the bytes a control was given say which bytes it shows.
const std::vector<std::pair<const char*, std::string>>& ShownBytes() {
  // Built once on the first call; each pair is a label for failure messages and the bytes set into
  // the controls.
  static const std::vector<std::pair<const char*, std::string>> bytes{
      {"UTF-8 letters at or below U+00FF", "W\xC3\xBCste"},
      {"Latin-1", "W\xFCste"},
      {"Latin-1 that reads as UTF-8",
       "N\xC2\xBA"
       "1"},
      {"UTF-8 beyond Latin-1", "\xD0\x9C\xD0\xB8\xD1\x80"},
  };
  return bytes;
}

class ControlTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kTextsTemplate,
                        {"Texts",
                         {300, 300},
                         {{afx::ControlKind::Edit, kName, "", {5, 5, 150, 25}},
                          {afx::ControlKind::Static, kCaption, "", {155, 5, 295, 25}},
                          {afx::ControlKind::Button, kPress, "", {5, 30, 150, 50}},
                          {afx::ControlKind::Group, kFrame, "", {155, 30, 295, 50}},
                          {afx::ControlKind::MultiLineEdit, kStory, "", {5, 55, 295, 120}},
                          {afx::ControlKind::DropDownList, kPicks, "", {5, 125, 295, 145}},
                          {afx::ControlKind::ListBox, kLines, "", {5, 150, 150, 200}},
                          {afx::ControlKind::CheckListBox, kMarks, "", {155, 150, 295, 200}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
    ASSERT_TRUE(m_dialog.Create(kTextsTemplate, CWnd::GetDesktopWindow()));
    // The tree is not in the template: it is created as a child of the dialog at run time, and the
    // story edit is attached so its text can be set and read through CEdit.
    ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE, CRect(5, 205, 295, 295), &m_dialog, kTree));
    ASSERT_TRUE(m_story.Attach(m_dialog.GetDlgItem(kStory)));
  }
  void TearDown() override {
    m_dialog.DestroyWindow();
    m_session.reset();
  }

  QPlainTextEdit* Story() {
    return qobject_cast<QPlainTextEdit*>(m_dialog.GetDlgItem(kStory)->GetWidget());
  }
  // The user's typing, as the edit's own signal reports it.
  void TypeName(const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(m_dialog.GetDlgItem(kName)->GetWidget());
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to make the
    // change read as the user's typing.
    edit->setText(text);
    emit edit->textEdited(text);
  }
  // Letters typed or pasted into the story at a place.
  void Insert(int at, const QString& text) {
    // A cursor on the document inserts the whole text in one step, without key events.
    QTextCursor cursor(Story()->document());
    cursor.setPosition(at);
    cursor.insertText(text);
  }
  // The text pasted with the keyboard where the caret is put.
  void Paste(int at, const QString& text) {
    // The text goes through the clipboard and Ctrl+V on the focused story, so the edit's own paste
    // handling receives it.
    QGuiApplication::clipboard()->setText(text);
    QTextCursor caret = Story()->textCursor();
    caret.setPosition(at);
    Story()->setTextCursor(caret);
    Story()->setFocus();
    testsupport::pressKeyInWindow(Story(), Qt::Key_V, Qt::ControlModifier);
  }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
  CDialog m_dialog{kTextsTemplate};
  CTreeCtrl m_tree;
  CEdit m_story;
};

TEST_F(ControlTextTest, EveryControlGivesBackTheBytesItWasGiven) {
  CComboBox picks;
  CListBox lines;
  CCheckListBox marks;
  ASSERT_TRUE(picks.Attach(m_dialog.GetDlgItem(kPicks)));
  ASSERT_TRUE(lines.Attach(m_dialog.GetDlgItem(kLines)));
  ASSERT_TRUE(marks.Attach(m_dialog.GetDlgItem(kMarks)));
  // Each sample goes into edits, statics, buttons, group frames, the dialog caption, list and
  // combo lines and tree items, and must read back byte for byte; AddString and InsertItem return
  // the index or item used to read the line back.
  for (const auto& [what, bytes] : ShownBytes()) {
    for (UINT id : {kName, kCaption, kPress, kFrame, kStory}) {
      m_dialog.SetDlgItemText(id, bytes.c_str());
      EXPECT_EQ(m_dialog.GetDlgItemText(id), bytes) << what << " in " << id;
    }
    // The story also gets the sample twice, joined by CR LF, which must come back with its CR LF
    // kept.
    m_story.SetWindowText((bytes + "\r\n" + bytes).c_str());
    EXPECT_EQ(m_story.GetWindowText(), bytes + "\r\n" + bytes) << what;
    m_dialog.SetWindowText(bytes.c_str());
    EXPECT_EQ(m_dialog.GetWindowText(), bytes) << what;
    EXPECT_EQ(picks.GetLBText(picks.AddString(bytes.c_str())), bytes) << what;
    EXPECT_EQ(lines.GetText(lines.AddString(bytes.c_str())), bytes) << what;
    EXPECT_EQ(marks.GetText(marks.AddString(bytes.c_str())), bytes) << what;
    EXPECT_EQ(m_tree.GetItemText(m_tree.InsertItem(bytes.c_str(), 0, 0)), bytes) << what;
  }
}

// A UTF-8 name stays UTF-8 and one of the game's Latin-1 texts Latin-1; what was
// typed back to the shown text is the shown bytes again.
TEST_F(ControlTextTest, TextTheUserChangedKeepsTheEncodingItWasShownIn) {
  struct Case {
    std::string shown;
    QString typed;
    std::string stored;
  };
  // A UTF-8 text stays UTF-8 after an edit; a Latin-1 text stays Latin-1 while the typed letters
  // fit in it and becomes UTF-8 once a letter beyond Latin-1 is typed; typing back the shown
  // letters gives the shown bytes.
  const Case cases[] = {
      {"W\xC3\xBCste", QString::fromUtf8(u8"Wüsten"), "W\xC3\xBCsten"},
      {"W\xFCste", QString::fromUtf8(u8"Wüsten"), "W\xFCsten"},
      {"W\xFCste", QString::fromUtf8(u8"Wüste Мир"), "W\xC3\xBCste \xD0\x9C\xD0\xB8\xD1\x80"},
      {"N\xC2\xBA"
       "1",
       QString::fromUtf8(u8"Nº1"),
       "N\xC2\xBA"
       "1"},
  };
  for (const Case& c : cases) {
    // The name edit is changed through its edited signal and the story through setPlainText on its
    // widget; both are read back through the wrappers.
    m_dialog.SetDlgItemText(kName, c.shown.c_str());
    TypeName(c.typed);
    EXPECT_EQ(m_dialog.GetDlgItemText(kName), c.stored) << c.typed.toStdString();
    m_story.SetWindowText(c.shown.c_str());
    Story()->setPlainText(c.typed);
    EXPECT_EQ(m_story.GetWindowText(), c.stored) << c.typed.toStdString();
  }
}

// Each line end the story was set with comes back as it was, CR LF, a lone CR or a lone
// LF, wherever the user's keys leave it, undo and redo included; a line break the user
// types or pastes comes back as CR LF, whichever key typed it, and the text keeps its
// encoding. What is stored shows again as the lines the user saw.
TEST_F(ControlTextTest, TheStoryKeepsTheLineEndsItWasSetWithAndTypesCrLf) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };
  struct Case {
    const char* what;
    const char* shown;
    int at;  // where the caret is put, in letters; a line end is one
    std::vector<Key> keys;
    const char* stored;
  };
  const char* const mixed = "One\r\nTwo\rThree\nFour";
  const char* const lone = "One\nTwo\rThree";
  const Key undo{Qt::Key_Z, Qt::ControlModifier};
  const Key redo{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier};
  const Key paste{Qt::Key_V, Qt::ControlModifier};
  // The clipboard holds P, LF, Q for the paste cases; the pasted LF must be stored as CR LF.
  QGuiApplication::clipboard()->setText("P\nQ");
  // In mixed, positions 3, 7 and 13 are the CR LF, the lone CR and the lone LF; at 8 Backspace
  // removes the lone CR, and at 2 Shift+Down selects to the same column of the next line, so
  // Delete takes e, the line end and Tw, leaving Ono.
  const Case cases[] = {
      {"a letter typed and deleted", mixed, 5, {{Qt::Key_X}, {Qt::Key_Backspace}}, mixed},
      {"a letter typed", mixed, 10, {{Qt::Key_X}}, "One\r\nTwo\rThxree\nFour"},
      {"a line break typed", mixed, 1, {{Qt::Key_Return}}, "O\r\nne\r\nTwo\rThree\nFour"},
      {"a line break typed and deleted", mixed, 9, {{Qt::Key_Return}, {Qt::Key_Backspace}}, mixed},
      {"a line break typed with Shift",
       "D\xE9"
       "fense\nzone",
       3,
       {{Qt::Key_Return, Qt::ShiftModifier}},
       "D\xE9"
       "f\r\nense\nzone"},
      {"a line end deleted", mixed, 8, {{Qt::Key_Backspace}}, "One\r\nTwoThree\nFour"},
      {"a line end deleted and brought back",
       mixed,
       8,
       {{Qt::Key_Backspace}, {Qt::Key_Z, Qt::ControlModifier}},
       mixed},
      {"a line end deleted and typed again where it was: the text as shown",
       mixed,
       8,
       {{Qt::Key_Backspace}, {Qt::Key_Return}},
       mixed},
      {"lines joined by deleting a selection",
       mixed,
       2,
       {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Delete}},
       "Ono\rThree\nFour"},
      {"pasted at the very start", lone, 0, {paste}, "P\r\nQOne\nTwo\rThree"},
      {"a paste taken back and done again", lone, 0, {paste, undo, redo}, "P\r\nQOne\nTwo\rThree"},
      {"a line end deleted and brought back, then a letter typed",
       mixed,
       8,
       {{Qt::Key_Backspace}, undo, {Qt::Key_X}},
       "One\r\nTwo\rxThree\nFour"},
      {"a line end deleted, brought back, deleted again and brought back, then a letter typed",
       mixed,
       8,
       {{Qt::Key_Backspace}, undo, redo, undo, {Qt::Key_X}},
       "One\r\nTwo\rxThree\nFour"},
      {"a letter typed after a line end was brought back, taken back and typed again",
       mixed,
       8,
       {{Qt::Key_Backspace}, undo, {Qt::Key_X}, undo, redo},
       "One\r\nTwo\rxThree\nFour"},
      // The CR and the LF would read back as one line end, the line between them lost.
      {"the line between a lone CR and a lone LF emptied",
       "Alpha\rBeta\nGamma",
       6,
       {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Delete}},
       "Alpha\r\n\nGamma"},
      {"the line between a lone LF and a lone CR emptied",
       "Alpha\nBeta\rGamma",
       6,
       {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Delete}},
       "Alpha\n\rGamma"},
      {"a lone CR and a lone LF brought together by joining lines",
       "A\rB\rC\nD",
       2,
       {{Qt::Key_Right, Qt::ShiftModifier},
        {Qt::Key_Right, Qt::ShiftModifier},
        {Qt::Key_Right, Qt::ShiftModifier},
        {Qt::Key_Delete}},
       "A\r\n\nD"},
  };
  for (const Case& c : cases) {
    m_story.SetWindowText(c.shown);
    QTextCursor caret = Story()->textCursor();
    // Every case starts from a freshly set text with the caret at its own position, so no case
    // depends on the one before.
    caret.setPosition(c.at);
    Story()->setTextCursor(caret);
    Story()->setFocus();
    for (const Key& key : c.keys) testsupport::pressKeyInWindow(Story(), key.key, key.modifiers);
    const std::string stored = m_story.GetWindowText();
    EXPECT_EQ(stored, c.stored) << c.what;
    // toRawText keeps Qt's paragraph separators, so the comparison after setting the stored bytes
    // again checks the line breaks as well as the letters.
    const QString shown = Story()->document()->toRawText();
    m_story.SetWindowText(stored.c_str());
    EXPECT_EQ(Story()->document()->toRawText(), shown) << c.what;
  }

  m_story.SetWindowText(mixed);
  // Text inserted through the document rather than typed gets both its LF and its CR LF stored as
  // CR LF: One and its CR LF stay, then Pasted and and, each followed by CR LF.
  Insert(4, "Pasted\nand\r\n");
  EXPECT_EQ(m_story.GetWindowText(), "One\r\nPasted\r\nand\r\nTwo\rThree\nFour");
}

// The limit counts the bytes the story is stored in: two for each of these letters
// as UTF-8, one in the game's Latin-1, two for a line break typed and one for a line
// end set as one byte. What goes in beyond it is cut where it went in, whole letters
// at a time.
TEST_F(ControlTextTest, TheEditsLimitCountsTheBytesItsTextIsStoredIn) {
  // With a limit of 10 bytes: eight two-byte letters into empty text keep five; abcdefgh leaves
  // room for one two-byte letter; the seven-byte Latin-1 text takes three one-byte letters; after
  // abcde one four-byte letter fits and a second would pass 10; a 12-byte text set by the program
  // stays while the x is refused; a typed break costs two bytes, leaving room for x; a set LF
  // costs one, leaving room for xy; the paste keeps only ABC.
  m_story.SetLimitText(10);
  struct Case {
    const char* what;
    std::string shown;
    int at;
    QString typed;
    std::string stored;
    bool pasted = false;
  };
  const Case cases[] = {
      {"UTF-8 letters", "", 0, QString::fromUtf8(u8"ЖЖЖЖЖЖЖЖ"),
       "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"},
      {"in the middle", "abcdefgh", 2, QString::fromUtf8(u8"ЖЖ"),
       "ab\xD0\x96"
       "cdefgh"},
      {"Latin-1 letters",
       "D\xE9"
       "fense",
       7, QString::fromUtf8(u8"ééééé"),
       "D\xE9"
       "fense\xE9\xE9\xE9"},
      {"a surrogate pair is one letter", "abcde", 5, QString::fromUtf8(u8"😀😀"),
       "abcde\xF0\x9F\x98\x80"},
      {"a text set longer stays", "0123456789AB", 12, "x", "0123456789AB"},
      {"a line break typed is CR LF", "abcdefg", 7, "\nxyz", "abcdefg\r\nx"},
      {"a line end set keeps its byte", "abc\ndefg", 8, "xyz", "abc\ndefgxy"},
      // Qt reports this paste as the whole first line removed and put back.
      {"pasted at the very start", "One\nTwo", 0, "ABCDEF", "ABCOne\nTwo", true},
  };
  for (const Case& c : cases) {
    m_story.SetWindowText(c.shown.c_str());
    // Pasted cases go through the keyboard paste and the others through a document insert; both
    // must be cut the same way.
    if (c.pasted)
      Paste(c.at, c.typed);
    else
      Insert(c.at, c.typed);
    EXPECT_EQ(m_story.GetWindowText(), c.stored) << c.what;
  }
}

}  // namespace
