#include "platform/afx/recentfilelist.h"

#include "platform/afx/cmdtarget.h"
#include "platform/afx/winapp.h"
#include "platform/os/qt/qttext.h"
#include "platform/os/text.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string EntryName(const std::string& format, int number) {
  char name[64];
  std::snprintf(name, sizeof name, format.c_str(), number);
  return name;
}

bool isSeparator(QChar c) {
  return c == u'/' || c == u'\\';
}

// Characters as the user counts them: a pair of surrogates is one.
qsizetype characters(QStringView text) {
  return text.size() -
         std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// The start of a path that always shows: a drive letter and its colon, and the
// separators of a root.
qsizetype rootLength(const QString& path) {
  qsizetype length = 0;
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) length = 2;
  while (length < path.size() && isSeparator(path[length])) ++length;
  return length;
}

// A file name alone in at most maxChars characters: one too long loses its middle,
// so that both the start the user named it by and its end (with the extension) show.
QString nameInto(const QString& name, int maxChars) {
  if (characters(name) <= maxChars) return name;
  const QList<uint> letters = name.toUcs4();
  const qsizetype kept = std::max(maxChars - 3, 2);
  const qsizetype tail = kept / 2;
  const qsizetype head = kept - tail;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), head) + "..." +
         QString::fromUcs4(
             reinterpret_cast<const char32_t*>(letters.constData()) + (letters.size() - tail),
             tail);
}

QString abbreviated(const QString& path, int maxChars) {
  if (characters(path) <= maxChars) return path;
  const qsizetype root = rootLength(path);
  qsizetype nameAt = path.size();
  while (nameAt > root && !isSeparator(path[nameAt - 1])) --nameAt;
  if (nameAt == path.size()) return path;  // no file name to keep
  if (nameAt > root) {
    const QString start = path.left(root) + "..." + path[nameAt - 1];
    // The folders go one by one from the start; the first tail that fits shows.
    for (qsizetype at = root; at < nameAt; ++at) {
      if (!isSeparator(path[at]) || isSeparator(path[at + 1])) continue;
      const QString shortened = start + path.mid(at + 1);
      if (characters(shortened) <= maxChars) return shortened;
    }
  }
  return nameInto(path.mid(nameAt), maxChars);
}

}  // namespace

QString RecentFileMenuText(int number, const std::string& path, int maxChars) {
  // An ampersand would mark the next letter as the item's key and vanish.
  const QString shown =
      abbreviated(os::qt::toQt(path), maxChars).replace(QChar(u'&'), QStringLiteral("&&"));
  return "&" + QString::number(number) + " " + shown;
}

CRecentFileList::CRecentFileList(UINT nStart, const char* lpszSection, const char* lpszEntryFormat,
                                 int nSize)
    : m_nStart(nStart),
      m_section(lpszSection),
      m_entryFormat(lpszEntryFormat),
      m_nSize(std::max(nSize, 0)),
      m_files(static_cast<std::size_t>(m_nSize)) {}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty() || m_files.empty()) return;
  const int found = Find(path);
  const auto it = m_files.begin() + (found >= 0 ? found : m_nSize - 1);
  std::rotate(m_files.begin(), it, it + 1);
  m_files.front() = path;
}

int CRecentFileList::Find(const std::string& path) const {
  const auto it = std::find_if(m_files.begin(), m_files.end(),
                               [&](const std::string& f) { return os::equalNoCase(f, path); });
  return it == m_files.end() ? -1 : static_cast<int>(it - m_files.begin());
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nSize) return;
  m_files.erase(m_files.begin() + nIndex);
  m_files.emplace_back();
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    m_files[i] =
        app->GetProfileString(m_section.c_str(), EntryName(m_entryFormat, i + 1).c_str(), "");
  }
}

void CRecentFileList::WriteList() const {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    const std::string entry = EntryName(m_entryFormat, i + 1);
    if (!m_files[i].empty()) {
      app->WriteProfileString(m_section.c_str(), entry.c_str(), m_files[i].c_str());
    } else if (!app->GetProfileString(m_section.c_str(), entry.c_str(), "").empty()) {
      app->WriteProfileString(m_section.c_str(), entry.c_str(), nullptr);
    }
  }
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) const {
  const bool any =
      std::any_of(m_files.begin(), m_files.end(), [](const std::string& f) { return !f.empty(); });
  if (!pCmdUI->m_pMenu) {
    pCmdUI->Enable(any);
    return;
  }
  QMenu* menu = pCmdUI->m_pMenu;
  QAction* anchor = pCmdUI->m_pMenuItem;
  const UINT first = ID_FILE_MRU_FILE1 + m_nStart;
  for (QAction* action : menu->actions()) {
    const UINT id = action->data().toUInt();
    if (action != anchor && id > first && id < first + static_cast<UINT>(m_nSize)) {
      menu->removeAction(action);
      delete action;
    }
  }
  pCmdUI->Enable(any);
  if (!any) {
    pCmdUI->SetText("Recent File");
    return;
  }
  // The anchor shows the newest file; the others follow it in order.
  const QList<QAction*> actions = menu->actions();
  const qsizetype anchorAt = actions.indexOf(anchor);
  QAction* before = anchorAt + 1 < actions.size() ? actions[anchorAt + 1] : nullptr;
  for (int i = 0; i < m_nSize; ++i) {
    if (m_files[i].empty()) continue;
    const QString text = RecentFileMenuText(i + 1, m_files[i]);
    if (i == 0) {
      pCmdUI->SetText(os::qt::fromQt(text).c_str());
      continue;
    }
    auto* action = new QAction(text, menu);
    action->setData(first + i);
    menu->insertAction(before, action);
  }
}
