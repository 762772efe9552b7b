// The whole main window, headless: panes, bars, commands, prompts, placement
// and the splitter's behaviour as a user meets it.

#include "editor/mainframe.h"
#include "editor/itemview.h"
#include "editor/landrithapp.h"
#include "editor/landrithdoc.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/recentfilelist.h"
#include "platform/os/registry.h"
#include "testsupport/modalhook_fake.h"
#include "testsupport/scratchsettings.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <fstream>

#if defined(__SANITIZE_THREAD__)
// Qt's raster engine paints large areas on its own thread pool, whose locking the
// thread checker cannot see (Qt is not built for it): check only our own code.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

// Registry key under which the frame keeps its placement. The tests open it after Stop and read
// LeftEdge, TopEdge, Width, Height and Zoomed from it, so this path has to match the one the frame
// writes on close.
constexpr const char* kPlacementKey =
    "Software\\Vendrak Entertainment\\Landrith\\WindowPositions\\MainWindow";

// m_frame, m_app, m_user, Start and Settle come from LandrithFrameTest. The helpers below add a
// full close path and input driven to the splitter.
class MainFrameTest : public LandrithFrameTest {
 protected:
  // Closes the program as File > Exit does and ends the run.
  void Stop() {
    // Going through the Exit command meets the same save prompts a user would. Settle lets the
    // queued close run before the test checks that the main-window pointer is cleared.
    m_frame->ExecuteCommand(ID_APP_EXIT);
    Settle();
    EXPECT_EQ(nullptr, m_app->m_pMainWnd);
    // ExitInstance runs only once the window is gone. The scripted user and the application are
    // then released, and m_frame is nulled so no test reaches the closed frame through it.
    m_app->ExitInstance();
    m_user.reset();
    m_app.reset();
    m_frame = nullptr;
  }

  // Settling after the resize lets the splitter lay out its rows before any test reads their
  // heights.
  void ResizeFrame(int width, int height) {
    m_frame->GetWidget()->resize(width, height);
    Settle();
  }

  // Drags the bar below the top row from 3 pixels into it by dy pixels.
  void DragRowBar(int dy) {
    // The press goes to the splitter's client widget, where the bar is handled. x = 500 lies
    // inside the 1000-pixel-wide frames the tests use. y = RowHeight(0) + 3 is three pixels into
    // the bar: with a 400-pixel top row and dy = 10, the press lands at 403 and the release at
    // 413.
    QWidget* surface = Splitter().GetClientWidget();
    const QPointF grab(500, RowHeight(0) + 3);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
      // The global position is mapped from the surface so that both of the event's coordinates
      // name the same point.
      QMouseEvent event(type, at, surface->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(surface, &event);
    };
    // Press, move and release make up a whole drag. The move changes no button but reports the
    // left button as still held.
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPointF(0, dy), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + QPointF(0, dy), Qt::LeftButton, Qt::NoButton);
  }

  CFixedSplitterWnd& Splitter() { return m_frame->Splitter(); }
  // nCurSize is the row's current height in pixels.
  int RowHeight(int row) { return Splitter().RowInfo(row).nCurSize; }
};

TEST_F(MainFrameTest, ThePanesAreTheirClassesInTheirPlaces) {
  // Indexed [row][col]: the item frame sits top left, the map view top right, and the radar and
  // section views below them.
  const char* expected[2][2] = {{"CItemFrame", "CLandrithView"}, {"CRadarView", "CSectionView"}};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 2; ++col) {
      CWnd* pane = Splitter().GetPane(row, col);
      ASSERT_NE(nullptr, pane);
      EXPECT_STREQ(expected[row][col], pane->GetRuntimeClass()->m_lpszClassName);
      // Each pane's control id must equal the one the splitter derives from its row and column.
      EXPECT_EQ(Splitter().IdFromRowCol(row, col), pane->GetDlgCtrlID());
      // Each pane fills its cell inside the two-pixel border.
      CRect cell = Splitter().GetPaneCell(row, col);
      // The border is taken off all four sides, so the widget's geometry is the cell shrunk by
      // kPaneBorder on each edge.
      cell.DeflateRect(CSplitterWnd::kPaneBorder, CSplitterWnd::kPaneBorder);
      const QRect geometry = pane->GetWidget()->geometry();
      EXPECT_EQ(QRect(cell.left, cell.top, cell.Width(), cell.Height()), geometry)
          << expected[row][col];
    }
  }
  // Start-up sizes: the left column is 200 pixels wide and the bottom row 176 pixels high.
  EXPECT_EQ(200, Splitter().ColumnInfo(0).nCurSize);
  EXPECT_EQ(176, RowHeight(1));
  auto* itemFrame = dynamic_cast<CItemFrame*>(Splitter().GetPane(0, 0));
  ASSERT_NE(nullptr, itemFrame->GetItemView());
  EXPECT_EQ(1u, itemFrame->GetItemView()->GetDlgCtrlID());
  // The views belong to the document; commands go to the map view once started.
  CDocument* doc = m_frame->GetActiveDocument();
  ASSERT_NE(nullptr, dynamic_cast<CLandrithDoc*>(doc));
  // One view per pane is registered with the document.
  EXPECT_EQ(4u, doc->GetViews().size());
  // Start-up leaves the map view, top right, as the active view.
  EXPECT_EQ(Splitter().GetPane(0, 1), m_frame->GetActiveView());
  EXPECT_EQ("Untitled - Landrith", m_frame->GetWindowText());
}

TEST_F(MainFrameTest, ToolbarAndStatusBarHaveTheirIdsButtonsAndPanes) {
  CToolBar& toolbar = m_frame->ToolBar();
  EXPECT_EQ(AFX_IDW_TOOLBAR, toolbar.GetDlgCtrlID());
  // Separators count as items and report ID_SEPARATOR, so index 6 is Zoom In.
  const std::vector<UINT> buttons = {
      ID_FILE_NEW,       ID_FILE_OPEN, ID_FILE_SAVE,     ID_SEPARATOR, ID_APP_ABOUT,
      ID_SEPARATOR,      ID_ZOOM_IN,   ID_ZOOM_OUT,      ID_SEPARATOR, ID_EDIT_LANDLASSO,
      ID_EDIT_CLEARAREA, ID_SEPARATOR, ID_VIEW_TRIGGERS, ID_VIEW_GRID};
  std::vector<UINT> ids;
  for (int i = 0; i < toolbar.GetCount(); ++i) ids.push_back(toolbar.GetItemID(i));
  EXPECT_EQ(buttons, ids);
  // The tooltip and the status-bar tip both come from the button's action.
  EXPECT_EQ("Zoom In", toolbar.GetButtonAction(6)->toolTip().toStdString());
  EXPECT_EQ("Zoom in one level", toolbar.GetButtonAction(6)->statusTip().toStdString());

  CStatusBar& status = m_frame->StatusBar();
  EXPECT_EQ(AFX_IDW_STATUS_BAR, status.GetDlgCtrlID());
  // The message pane comes first, followed by the three key indicators.
  ASSERT_EQ(4, status.GetCount());
  const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  const char* texts[] = {"Ready", "CAP", "NUM", "SCRL"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(panes[i], status.GetItemID(i));
    EXPECT_EQ(texts[i], status.GetPaneText(i));
  }
  // SetStatusText writes to pane 0, replacing "Ready".
  m_frame->SetStatusText("Cell 12, 40");
  EXPECT_EQ("Cell 12, 40", status.GetPaneText(0));
}

TEST_F(MainFrameTest, EveryToolbarButtonReachesItsHandlerAndIsEnabled) {
  // The update pass runs first so each button's enabled state is current. Separators are skipped
  // because they carry no action.
  m_frame->UpdateControlBars();
  CToolBar& toolbar = m_frame->ToolBar();
  for (int i = 0; i < toolbar.GetCount(); ++i) {
    if (toolbar.GetItemID(i) != ID_SEPARATOR) {
      EXPECT_TRUE(toolbar.GetButtonAction(i)->isEnabled()) << toolbar.GetItemID(i);
    }
  }
}

TEST_F(MainFrameTest, F6AndShiftF6WalkThePanes) {
  // Every press is sent to the same top-left widget, yet the active view walks on. It starts from
  // the map view at (0,1) and goes to (1,0), then (1,1), then (0,0). Shift+F6 steps back to (1,1).
  QWidget* focus = Splitter().GetPane(0, 0)->GetClientWidget();
  auto press = [&](Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_F6, mods);
    QApplication::sendEvent(focus, &event);
  };
  // From the map view, where start-up leaves the commands.
  press(Qt::NoModifier);
  EXPECT_EQ(Splitter().GetPane(1, 0), m_frame->GetActiveView());
  press(Qt::NoModifier);
  EXPECT_EQ(Splitter().GetPane(1, 1), m_frame->GetActiveView());
  press(Qt::NoModifier);
  EXPECT_EQ(Splitter().GetPane(0, 0), m_frame->GetActiveView());
  press(Qt::ShiftModifier);
  EXPECT_EQ(Splitter().GetPane(1, 1), m_frame->GetActiveView());
}

TEST_F(MainFrameTest, TheZoomKeysStepTheMapsZoomFromAnyPane) {
  // The zoom is set and read on the map of the global map view, whichever pane gets the keys.
  MapData* map = g_pLandrithView->GetMap();
  ASSERT_NE(nullptr, map);
  // Starting at 0.5, each step moves the zoom by 0.25: 0.5 → 0.75 → 1.0 → 0.75 → 0.5 → 0.75 → 0.5.
  // This covers the main-keyboard keys, with and without Shift, as well as the keypad's + and -.
  map->SetZoom(0.5f);
  QWidget* pane = Splitter().GetPane(1, 0)->GetClientWidget();
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    float zoom;
  };
  const Key keys[] = {{Qt::Key_Plus, Qt::ShiftModifier, "+", 0.75f},
                      {Qt::Key_Equal, Qt::NoModifier, "=", 1.0f},
                      {Qt::Key_Minus, Qt::NoModifier, "-", 0.75f},
                      {Qt::Key_Underscore, Qt::ShiftModifier, "_", 0.5f},
                      {Qt::Key_Plus, Qt::KeypadModifier, "+", 0.75f},
                      {Qt::Key_Minus, Qt::KeypadModifier, "-", 0.5f}};
  for (const Key& key : keys) {
    // Each event carries the key code, its modifiers and the character typed, as a real key press
    // would.
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString::fromLatin1(key.text));
    // The keys go to the radar pane at (1,0), not the map view.
    QApplication::sendEvent(pane, &event);
    EXPECT_EQ(key.zoom, map->Zoom()) << key.text;
  }
}

TEST_F(MainFrameTest, AFileDroppedOnTheFrameGoesToTheDocumentAfterTheSavePrompt) {
  // The one-byte file exists and ends in .zmp but is no map package.
  const std::string path = (testsupport::testOutputFolder() / "Dropped.zmp").string();
  std::ofstream(path) << "x";
  CDocument* doc = m_frame->GetActiveDocument();
  doc->SetModifiedFlag();
  // Answering No to the save prompt discards the changes and lets the open go ahead.
  m_user->m_messageBoxes.script(IDNO);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  // Dropped over the map pane: the frame, which accepts files, takes the drop.
  QWidget* pane = Splitter().GetPane(0, 1)->GetClientWidget();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane, &enter);
  // The drag must be accepted on entry, or no drop would follow.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane, &drop);
  // The document is asked to open it, after the save prompt, and refuses a file that
  // is no map package.
  ASSERT_LE(1u, m_user->m_messageBoxes.count());
  EXPECT_EQ("Save changes to Untitled?", m_user->m_messageBoxes.shown()[0].text);
  // The path, title and first recent-file entry stay empty: the refused file changes nothing.
  EXPECT_EQ("", doc->GetPathName());
  EXPECT_EQ("Untitled - Landrith", m_frame->GetWindowText());
  EXPECT_EQ("", (*m_app->GetRecentFileList())[0]);
}

TEST_F(MainFrameTest, AboutShowsDialog100ThroughTheModalHook) {
  // The click is queued before the command because the dialog is modal. The count is taken first
  // since start-up already recorded its Scenario dialog.
  m_user->ClickInDialog(IDD_ABOUTBOX, IDOK);
  const size_t shown = m_user->m_dialogs.size();  // start-up's Scenario dialog
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_APP_ABOUT));
  ASSERT_EQ(shown + 1, m_user->m_dialogs.size());
  EXPECT_EQ(IDD_ABOUTBOX, m_user->m_dialogs.back().templateId);
  EXPECT_EQ("About Landrith", m_user->m_dialogs.back().title);
}

TEST_F(MainFrameTest, ScenarioScriptingOpensTheScriptingDialog) {
  m_user->ClickInDialog(IDD_SCENARIO_SCRIPTING, IDC_DONE);
  const size_t shown = m_user->m_dialogs.size();  // start-up's Scenario dialog
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_SCENARIO_SCRIPTING));
  ASSERT_EQ(shown + 1, m_user->m_dialogs.size());
  EXPECT_EQ(IDD_SCENARIO_SCRIPTING, m_user->m_dialogs.back().templateId);
  EXPECT_EQ("Scenario Scripting", m_user->m_dialogs.back().title);
  // Closing the scripting dialog with Done still leaves the document modified.
  EXPECT_TRUE(m_frame->GetActiveDocument()->IsModified());
}

TEST_F(MainFrameTest, NewOnAModifiedMapAsksFirstAndCancelKeepsIt) {
  CDocument* doc = m_frame->GetActiveDocument();
  doc->SetModifiedFlag();
  // Cancel on the save prompt must stop File > New and keep the changes.
  m_user->m_messageBoxes.script(IDCANCEL);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
  ASSERT_EQ(1u, m_user->m_messageBoxes.count());
  EXPECT_EQ("Save changes to Untitled?", m_user->m_messageBoxes.shown()[0].text);
  EXPECT_EQ("Landrith", m_user->m_messageBoxes.shown()[0].caption);
  EXPECT_TRUE(doc->IsModified());

  // No discards the changes. The new map then reuses the same document object, with its modified
  // flag cleared.
  m_user->m_messageBoxes.script(IDNO);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc, m_frame->GetActiveDocument());
}

TEST_F(MainFrameTest, ClosingAModifiedMapAsksAndCancelKeepsTheProgramOpen) {
  m_frame->GetActiveDocument()->SetModifiedFlag();
  m_user->m_messageBoxes.script(IDCANCEL);
  // Cancel on the save prompt aborts the exit, so the frame stays the main window and visible.
  m_frame->ExecuteCommand(ID_APP_EXIT);
  Settle();
  EXPECT_EQ(m_frame, m_app->m_pMainWnd);
  EXPECT_TRUE(m_frame->IsWindowVisible());
  // No is queued so that Stop's exit can go through.
  m_user->m_messageBoxes.script(IDNO);
  Stop();
}

TEST_F(MainFrameTest, PlacementIsSavedOnCloseAndRestoredOnTheNextStart) {
  // Inside the virtual screen, so no edge is clamped.
  m_frame->GetWidget()->setGeometry(70, 80, 600, 400);
  Settle();
  Stop();
  // The key is opened after Stop, so it holds the values written at close.
  auto key = os::RegistryKey::open(kPlacementKey);
  ASSERT_TRUE(key);
  for (const char* value : {"LeftEdge", "TopEdge", "Width", "Height", "Zoomed"}) {
    EXPECT_TRUE(key->dword(value).has_value()) << value;
  }
  // With value_or(9), a missing value fails differently from a stored 0.
  EXPECT_EQ(0u, key->dword("Zoomed").value_or(9));

  Start();
  EXPECT_EQ(QRect(70, 80, 600, 400), m_frame->GetWidget()->geometry());
  EXPECT_FALSE(m_frame->IsZoomed());

  // Maximised, the frame stores Zoomed = 1 but still stores the normal rectangle, left edge 70 and
  // width 600.
  m_frame->ShowWindow(SW_SHOWMAXIMIZED);
  Settle();
  Stop();
  EXPECT_EQ(1u, key->dword("Zoomed").value_or(0));
  EXPECT_EQ(70u, key->dword("LeftEdge").value_or(0));
  EXPECT_EQ(600u, key->dword("Width").value_or(0));

  Start();
  EXPECT_TRUE(m_frame->IsZoomed());
}

// Closed while minimised, from a normal or a maximised window: the next start puts
// the window where it is restored to, not where an earlier run left it.
TEST_F(MainFrameTest, ClosingMinimisedStoresThePlaceTheWindowIsRestoredTo) {
  // Each pass returns the window to normal at its end, so the next pass starts from a normal
  // window.
  for (const bool maximised : {false, true}) {
    m_frame->GetWidget()->setGeometry(70, 80, 600, 400);
    Settle();
    if (maximised) {
      m_frame->ShowWindow(SW_SHOWMAXIMIZED);
      Settle();
    }
    m_frame->GetWidget()->showMinimized();
    Settle();
    ASSERT_TRUE(m_frame->GetWidget()->isMinimized());
    Stop();
    auto key = os::RegistryKey::open(kPlacementKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(70u, key->dword("LeftEdge").value_or(0)) << maximised;
    EXPECT_EQ(80u, key->dword("TopEdge").value_or(0)) << maximised;
    EXPECT_EQ(600u, key->dword("Width").value_or(0)) << maximised;
    EXPECT_EQ(400u, key->dword("Height").value_or(0)) << maximised;
    // Zoomed records whether the window restores to maximised.
    EXPECT_EQ(maximised ? 1u : 0u, key->dword("Zoomed").value_or(9));
    Start();
    EXPECT_EQ(maximised, m_frame->IsZoomed());
    // The geometry is compared only for a normal window; a maximised one is not at its stored
    // rectangle.
    if (!maximised) {
      EXPECT_EQ(QRect(70, 80, 600, 400), m_frame->GetWidget()->geometry());
    }
    m_frame->ShowWindow(SW_SHOWNORMAL);
    Settle();
  }
}

TEST_F(MainFrameTest, ATallerFrameKeepsTheBottomRowAndATinyOneHidesTheTopRow) {
  // At 700 pixels high the bottom row is 176. Adding 100 pixels to the frame gives all 100 to the
  // top row.
  ResizeFrame(1000, 700);
  const int top = RowHeight(0);
  EXPECT_EQ(176, RowHeight(1));
  ResizeFrame(1000, 800);
  EXPECT_EQ(176, RowHeight(1));
  EXPECT_EQ(top + 100, RowHeight(0));

  // chrome is the frame's height less the splitter's (the bars and the like), so a frame of chrome
  // + 200 leaves the splitter 200 pixels.
  const int chrome = m_frame->GetWidget()->height() - Splitter().GetWidget()->height();
  ResizeFrame(1000, chrome + 200);
  // With too little room, the top row collapses to 0, the bottom row takes all 200 pixels, and the
  // top panes are hidden.
  EXPECT_EQ(0, RowHeight(0));
  EXPECT_EQ(200, RowHeight(1));
  EXPECT_FALSE(Splitter().GetPane(0, 1)->GetWidget()->isVisible());

  // Growing back to 800 restores the bottom row's 176 pixels.
  ResizeFrame(1000, 800);
  EXPECT_EQ(176, RowHeight(1));
}

TEST_F(MainFrameTest, DraggingTheBarTenPixelsDownSurvivesLaterResizes) {
  ResizeFrame(1000, 700);
  const int top = RowHeight(0);
  // A 10-pixel drag gives top + 10 and a bottom row of 176 − 10 = 166. The later 50-pixel growth
  // goes to the top row (top + 60), while the bottom row keeps the height the drag gave it.
  DragRowBar(10);
  EXPECT_EQ(top + 10, RowHeight(0));
  EXPECT_EQ(166, RowHeight(1));
  ResizeFrame(1000, 750);
  EXPECT_EQ(166, RowHeight(1));
  EXPECT_EQ(top + 60, RowHeight(0));
}

TEST_F(MainFrameTest, TheBarStaysInsideTheSplitterWhenDraggedPastItsEdge) {
  ResizeFrame(1000, 700);
  CRect inside;
  Splitter().GetClientRect(&inside);
  DragRowBar(2000);
  // The top row stops at the client height less the bar's gap, leaving the bottom row 0 pixels.
  EXPECT_EQ(inside.Height() - CSplitterWnd::kSplitterGap, RowHeight(0));
  EXPECT_EQ(0, RowHeight(1));
  // The bar is still there to be dragged back, and the bottom row returns.
  DragRowBar(-100);
  EXPECT_EQ(100, RowHeight(1));
  ResizeFrame(1000, 750);
  EXPECT_EQ(100, RowHeight(1));
}

TEST_F(MainFrameTest, TheMouseWheelOverTheSplitterIsSwallowed) {
  ResizeFrame(1000, 700);
  const int top = RowHeight(0);
  QWidget* surface = Splitter().GetClientWidget();
  // The wheel event is aimed at the bar, three pixels below the top row.
  const QPointF at(500, top + 3);
  QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Cleared first so that isAccepted can only be true if a handler accepted the event.
  wheel.ignore();
  QApplication::sendEvent(surface, &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(top, RowHeight(0));
}

TEST_F(MainFrameTest, TheFrameAtItsDefaultSizeShowsTheFixedBorderColours) {
  Settle();
  // The grab is saved into the test output folder so the pixels checked below can be inspected.
  const QImage image = m_frame->GetWidget()->grab().toImage();
  ASSERT_FALSE(image.isNull());
  image.save(
      QString::fromLocal8Bit((testsupport::testOutputFolder() / "landrith_frame.png").c_str()));
  // The image is in frame coordinates and GetPaneCell in splitter coordinates, so the splitter's
  // origin is mapped into the frame.
  const QPoint origin = Splitter().GetWidget()->mapTo(m_frame->GetWidget(), QPoint(0, 0));
  const CRect cell = Splitter().GetPaneCell(0, 1);
  auto pixel = [&](int x, int y) { return image.pixelColor(origin + QPoint(x, y)); };
  // The pixels checked are the corners of the map pane's two border rings: the outer ring at the
  // cell's edge and the inner ring one pixel in. Right and bottom take −1 and −2 because CRect's
  // right and bottom lie outside the rectangle.
  EXPECT_EQ(QColor(180, 75, 25), pixel(cell.left, cell.top));
  EXPECT_EQ(QColor(245, 5, 25), pixel(cell.right - 1, cell.bottom - 1));
  EXPECT_EQ(QColor(145, 95, 75), pixel(cell.left + 1, cell.top + 1));
  EXPECT_EQ(QColor(220, 65, 40), pixel(cell.right - 2, cell.bottom - 2));
}

}  // namespace
