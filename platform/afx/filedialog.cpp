#include "platform/afx/filedialog.h"

#include "platform/afx/modalhook.h"
#include "platform/afx/wnd.h"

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
  if (!m_defExt.empty() && !name.empty() && name.find('.') == std::string::npos)
    m_path += "." + m_defExt;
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
  m_path.clear();
  if (afx::ModalHook* hook = afx::GetModalHook()) return hook->RunFileDialog(*this);
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
  QString start = QString::fromLocal8Bit(m_strInitialDir.c_str());
  if (!m_initialName.empty()) {
    start = start.isEmpty() ? QString::fromLocal8Bit(m_initialName.c_str())
                            : start + "/" + QString::fromLocal8Bit(m_initialName.c_str());
  }
  const QString filter = QString::fromLatin1(QtFilter(m_filter).c_str());
  QString chosen;
  if (m_bOpen) {
    chosen = QFileDialog::getOpenFileName(parent, "Open", start, filter);
  } else {
    const QFileDialog::Options options = (m_dwFlags & OFN_OVERWRITEPROMPT)
                                             ? QFileDialog::Options()
                                             : QFileDialog::DontConfirmOverwrite;
    chosen = QFileDialog::getSaveFileName(parent, "Save As", start, filter, nullptr, options);
  }
  if (chosen.isEmpty()) return IDCANCEL;
  SetPathName(chosen.toLocal8Bit().toStdString());
  return IDOK;
}
