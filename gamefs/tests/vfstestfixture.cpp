/*
 * Lays out folder trees with chosen write times, packs them into archives with
 * QovaFileSystem::Pack, and reads files back whole. MakeArchive builds a temporary tree with
 * MakeTree, packs it, then deletes the tree.
 */
#include "gamefs/tests/vfstestfixture.h"

#include "gamefs/qovafilesystem.h"
#include "platform/os/files.h"

#include <algorithm>
#include <filesystem>

namespace gamefstest {

void VfsFixture::MakeTree(const std::string& root, const std::vector<TreeFile>& files) {
  std::filesystem::create_directories(Path(root));
  for (const TreeFile& file : files) {
    std::string relative = file.path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::filesystem::path target = std::filesystem::path(Path(root)) / relative;
    std::filesystem::create_directories(target.parent_path());
    writeBytes(target.string(), bytesOf(file.content));
    // Write times are given in seconds and set in nanoseconds, the same value for both times
    // passed to setFileTimes.
    const int64_t ns = file.writeTime * 1'000'000'000;
    ASSERT_TRUE(os::setFileTimes(target.string(), {ns, ns}));
  }
}

std::string VfsFixture::MakeArchive(const std::string& name, const std::vector<TreeFile>& files,
                                    int packType) {
  // The tree lives beside the archive under a ".tree" suffix and is removed after packing.
  const std::string tree = name + ".tree";
  MakeTree(tree, files);
  const std::string archive = Path(name);
  EXPECT_EQ(
      QovaFileSystem::Pack(Path(tree).c_str(), archive.c_str(), nullptr, packType, 0, nullptr), 1);
  std::filesystem::remove_all(Path(tree));
  return archive;
}

std::string VfsFixture::ReadAll(QovaFile* file, bool close) {
  if (!file) return "<missing>";
  // A negative length counts as zero. The seek makes the read start at the beginning even after
  // earlier reads.
  std::string content(size_t(std::max(QovaFileSystem::GetLength(file), 0)), '\0');
  QovaFileSystem::Seek(file, 0);
  const int32_t got = QovaFileSystem::Read(file, content.data(), int32_t(content.size()));
  if (close) QovaFileSystem::Close(file);
  // Fewer bytes than the length gives "<short read>".
  return got == int32_t(content.size()) ? content : "<short read>";
}

}  // namespace gamefstest
