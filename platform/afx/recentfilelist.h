#pragma once
// The recent-file list: the newest path first, kept in the application profile
// as "File1" ... "FileN" of a section.

#include "platform/afx/afxtypes.h"

#include <string>
#include <vector>

class CCmdUI;
class QString;

// The longest path the recent-file menu shows whole, in characters; a longer one
// is shortened for the menu only.
constexpr int kRecentFileMenuChars = 40;

// The menu item of a recent file: its number as the item's key ("&1 "), then its
// path in at most maxChars characters. The file name is kept whole where it fits;
// the folders between the start of the path (its root or drive) and the name give
// way to "...", those nearest the start first; a name too long even then shows
// alone, and one longer than maxChars loses its middle to "...". A name's own
// ampersand is doubled, so it shows as itself.
QString RecentFileMenuText(int number, const std::string& path,
                           int maxChars = kRecentFileMenuChars);

class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, const char* lpszSection, const char* lpszEntryFormat, int nSize);

  int GetSize() const { return m_nSize; }
  // Empty string for an unused slot.
  const std::string& operator[](int nIndex) const { return m_files[nIndex]; }
  // Moves an existing entry (names compare without regard to case, as paths do
  // in this system) to the front, or adds it there dropping the oldest.
  void Add(const std::string& path);
  void Remove(int nIndex);
  // The index of the entry of that path (without regard to case), or -1.
  int Find(const std::string& path) const;
  void ReadList();
  void WriteList() const;
  // Replaces the "Recent File" menu item with the list, or shows it disabled
  // when the list is empty.
  void UpdateMenu(CCmdUI* pCmdUI) const;

 private:
  UINT m_nStart;
  std::string m_section;
  std::string m_entryFormat;
  int m_nSize;
  std::vector<std::string> m_files;
};
