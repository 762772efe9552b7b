#include "chooser/selvidradlg.h"

#include "chooser/helptext.h"
#include "chooser/rendererchoice.h"
#include "chooser/selvidraresources.h"
#include "platform/afx/dc.h"
#include "platform/afx/resources.h"
#include "platform/os/messagebox.h"
#include "renderer/zephmanager.h"

#include <QPainter>
#include <QWidget>
#include <string>

namespace {

constexpr int kIconSize = 32;

}  // namespace

CSelvidraDlg::CSelvidraDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(afx::LoadIcon(IDR_MAINFRAME)) {
  // A double-click on a line chooses it, as OK does.
  MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
    if ((wParam & 0xFFFF) == IDC_RENDERER_LIST && ((wParam >> 16) & 0xFFFF) == LBN_DBLCLK) OnOK();
    return 0;
  });
}

CSelvidraDlg::~CSelvidraDlg() {
  destroyManager();
}

void CSelvidraDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_NOTES, m_Notes);
  DDX_Control(pDX, IDC_RENDERER_LIST, m_ListBox);
}

IZephManager* CSelvidraDlg::CreateManager() {
  return ZephCreateManager();
}

BOOL CSelvidraDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GetWidget()->setFont(SelvidraDialogFont());
  GetWidget()->setWindowIcon(m_hIcon);

  if (!ZephCheckVersion(2, 3, "0.93")) {
    MessageBox("Incorrect version of zeph.dll being used!", "Error", os::kButtonsOk);
    return TRUE;
  }
  m_pManager = CreateManager();
  if (!m_pManager) {
    MessageBox("No rendering devices found!", "Error", os::kButtonsOk);
    return TRUE;
  }
  fillList();
  m_Notes.SetWindowText(ReadRendererHelp("RendererHelp.txt").c_str());
  return TRUE;
}

// The stored choice is selected, so the user sees that it was kept; without one, or
// when the machine no longer offers it, the first line.
void CSelvidraDlg::fillList() {
  const std::optional<StoredRendererChoice> stored = ReadRendererChoice(kGameKey);
  int selected = 0;
  m_pManager->Enumerate();
  m_pManager->SetFilter(kFullScreenEntries);
  for (int line = 0; m_pManager->Next(); ++line) {
    const std::string text =
        std::string(m_pManager->GetName()) + ": " + m_pManager->GetDescription();
    m_ListBox.AddString(text.c_str());
    if (stored && IsStoredChoice(*m_pManager, *stored) && selected == 0) selected = line;
  }
  m_ListBox.SetCurSel(selected);
}

void CSelvidraDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect rect;
  GetClientRect(&rect);
  dc.FillSolidRect(rect, GetSysColorFace());
  const int x = (rect.Width() - kIconSize + 1) / 2;
  const int y = (rect.Height() - kIconSize + 1) / 2;
  m_hIcon.paint(dc.GetPainter(), x, y, kIconSize, kIconSize);
}

void CSelvidraDlg::OnOK() {
  const int index = m_ListBox.GetCurSel();
  if (index != LB_ERR && m_pManager) {
    // Walk from before the first listed entry to the chosen line; setting the
    // filter again puts the cursor there even after a failed attempt.
    m_pManager->SetFilter(kFullScreenEntries);
    for (int i = 0; i <= index; ++i) m_pManager->Next();
    if (!WriteRendererChoice(*m_pManager, kGameKey)) {
      // The game would go on with its old choice, or none: say so and let the
      // user try again or cancel.
      MessageBox("The rendering device could not be stored in the settings.", "Error",
                 os::kButtonsOk);
      return;
    }
  }
  destroyManager();
  CDialog::OnOK();
}

void CSelvidraDlg::OnCancel() {
  destroyManager();
  CDialog::OnCancel();
}

void CSelvidraDlg::destroyManager() {
  if (!m_pManager) return;
  ZephDestroyManager(m_pManager);
  m_pManager = nullptr;
}
