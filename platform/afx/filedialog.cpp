#include "platform/afx/filedialog.h"

#include "platform/afx/modalhook.h"
#include "platform/afx/wnd.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/qt/qttext.h"
#include "platform/os/text.h"

#include <QFileDialog>
#include <QWidget>

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_bOpen(bOpenFileDialog),
      m_defExt(lpszDefExt ? lpszDefExt : ""),
      m_initialName(lpszFileName ? lpszFileName : ""),
      m_dwFlags(dwFlags),
      m_filter(lpszFilter ? lpszFilter : ""),
      m_pParentWnd(pParentWnd) {}

std::string CFileDialog::GetFileName() const {
  const std::size_t slash = m_path.find_last_of("\\/");
  return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void CFileDialog::SetPathName(const std::string& path) {
  m_path = path;
  const std::string name = GetFileName();
  if (m_defExt.empty() || name.empty()) return;
  const std::string extension = "." + m_defExt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    m_path += extension;
  } else if (!m_bOpen) {
    // A save names the file it writes, and names compare without regard to case:
    // the default extension in another case is that extension, and any other
    // extension is part of the name.
    if (os::equalNoCase(std::string_view(name).substr(dot), extension))
      m_path.replace(m_path.size() - extension.size(), extension.size(), extension);
    else
      m_path += extension;
  }
}

bool CFileDialog::MayWriteChosenFile() const {
  if (m_bOpen || !(m_dwFlags & OFN_OVERWRITEPROMPT) || !os::fileExists(m_path)) return true;
  const std::string question = GetFileName() + " already exists.\nDo you want to replace it?";
  return os::messageBox(question, "Save As",
                        os::kButtonsYesNo | os::kIconExclamation | os::kDefaultButton2) ==
         os::kAnswerYes;
}

std::string CFileDialog::QtFilter(const std::string& filter) {
  std::string out;
  std::size_t pos = 0;
  while (pos < filter.size()) {
    const std::size_t nameEnd = filter.find('|', pos);
    if (nameEnd == std::string::npos || nameEnd == pos) break;
    const std::size_t patternEnd = filter.find('|', nameEnd + 1);
    if (patternEnd == std::string::npos) break;
    if (!out.empty()) out += ";;";
    // "*.*" means every file; Qt writes that "*".
    for (std::size_t i = pos; i < nameEnd; ++i) {
      if (filter.compare(i, 3, "*.*") == 0 && i + 3 <= nameEnd) {
        out += '*';
        i += 2;
      } else {
        out += filter[i];
      }
    }
    pos = patternEnd + 1;
  }
  return out;
}

intptr_t CFileDialog::DoModal() {
  std::string start = m_initialName;
  if (!m_strInitialDir.empty())
    start = m_initialName.empty() ? m_strInitialDir : m_strInitialDir + "/" + m_initialName;
  // No to the question shows the dialog again on the file it named.
  for (;;) {
    m_path.clear();
    afx::ModalHook* hook = afx::GetModalHook();
    const intptr_t result = hook ? hook->RunFileDialog(*this) : RunQtDialog(start);
    if (result != IDOK || MayWriteChosenFile()) return result;
    start = m_path;
  }
}

intptr_t CFileDialog::RunQtDialog(const std::string& start) {
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
  const QString filter = os::qt::toQt(QtFilter(m_filter));
  // Qt would ask about the name as typed, before the default extension is added:
  // the question is asked here, about the file that will be written.
  const QString chosen =
      m_bOpen ? QFileDialog::getOpenFileName(parent, "Open", os::qt::toQt(start), filter)
              : QFileDialog::getSaveFileName(parent, "Save As", os::qt::toQt(start), filter,
                                             nullptr, QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return IDCANCEL;
  SetPathName(os::qt::fileNameFromQt(chosen));
  return IDOK;
}
