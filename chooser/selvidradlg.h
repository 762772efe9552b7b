#pragma once
// The chooser's dialog: the full-screen renderer entries of the machine, the help
// text, and OK storing the chosen entry as the game's renderer choice.

#include "chooser/resource.h"
#include "platform/afx/dialog.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"

#include <QIcon>

class IZephManager;

// Entries the dialog lists: every entry flagged full-screen.
constexpr int kFullScreenEntries = 0x10002;

class CSelvidraDlg : public CDialog {
 public:
  explicit CSelvidraDlg(CWnd* pParent = nullptr);
  ~CSelvidraDlg() override;

  enum { IDD = IDD_SELVIDRA_DIALOG };
  CEdit m_Notes;
  CListBox m_ListBox;

  // The icon a minimised dialog is dragged by.
  QIcon OnQueryDragIcon() const { return m_hIcon; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnOK() override;
  void OnCancel() override;
  // The manager whose entries are listed; null when none can be made.
  virtual IZephManager* CreateManager();

 private:
  void fillList();
  void destroyManager();

  QIcon m_hIcon;
  IZephManager* m_pManager = nullptr;
};
