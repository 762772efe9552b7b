#pragma once
// The recent-file list: the newest path first, kept in the application profile
// as "File1" ... "FileN" of a section.

#include "platform/afx/afxtypes.h"

#include <string>
#include <vector>

class CCmdUI;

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
