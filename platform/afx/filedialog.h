#pragma once
// CFileDialog: the open and save dialogs, modal through the modal hook.

#include "platform/afx/afxtypes.h"

#include <string>

class CWnd;

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

class CFileDialog {
 public:
  // The filter is "Name (*.ext)|*.ext|...||", as the program's resources write it.
  CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
              const char* lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
              const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
  virtual ~CFileDialog() = default;

  // The user (or the modal hook) chooses a file. With OFN_OVERWRITEPROMPT a save
  // dialog then asks before that file, as GetPathName names it, is replaced, and
  // on No shows itself again on it.
  virtual intptr_t DoModal();

  BOOL IsOpenDialog() const { return m_bOpen; }
  DWORD GetFlags() const { return m_dwFlags; }
  const std::string& GetDefExt() const { return m_defExt; }
  const std::string& GetFilter() const { return m_filter; }
  const std::string& GetInitialFileName() const { return m_initialName; }
  std::string m_strInitialDir;

  // The chosen path: the file a save writes. The default extension is added to a
  // name without one; in a save dialog a name that ends in it in other letter case
  // gets it as the dialog spells it, and a name with another extension gets it
  // appended.
  std::string GetPathName() const { return m_path; }
  std::string GetFileName() const;
  // The answer of whoever ran the dialog (the user or the modal hook).
  void SetPathName(const std::string& path);

  // "Name (*.ext)|*.ext|..." in Qt's "Name (*.ext);;..." form.
  static std::string QtFilter(const std::string& filter);

 private:
  // The Qt dialog, started on that folder and name.
  intptr_t RunQtDialog(const std::string& start);
  // True unless the chosen file is there to be replaced and the user says No.
  bool MayWriteChosenFile() const;

  BOOL m_bOpen;
  std::string m_defExt;
  std::string m_initialName;
  DWORD m_dwFlags;
  std::string m_filter;
  CWnd* m_pParentWnd;
  std::string m_path;
};
