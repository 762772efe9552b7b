#pragma once
// The search-order fixture: a started framework in a scratch folder that is the
// current folder, with helpers that lay out folder trees with chosen write times
// and pack them into archives.
#include "engine/gameapp.h"
#include "gamefs/qovafile.h"
#include "testsupport/gamefsfiles.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gamefstest {

struct TreeFile {
  std::string path;  // relative, backslashes
  std::string content;
  int64_t writeTime = 1'000'000;  // seconds since 1970
};

class VfsFixture : public testing::Test {
 protected:
  // Writes the files below root (a path relative to the scratch folder).
  void MakeTree(const std::string& root, const std::vector<TreeFile>& files);
  // Packs a tree made from the files into an archive; returns its path.
  std::string MakeArchive(const std::string& name, const std::vector<TreeFile>& files,
                          int packType = 2);
  // The whole content of a file of the file system, "<missing>" when it does
  // not open.
  static std::string ReadAll(QovaFile* file, bool close = true);
  std::string Path(const std::string& relative) const { return m_scratch.scratch / relative; }

  testsupport::ScratchApp m_scratch;
  GameApp& m_app = m_scratch.started.app;
};

}  // namespace gamefstest
