/*
 * Checks how Windows module and export names map to Linux shared libraries, and where loading may
 * look for them. A module name is lower-cased, given a lib prefix, and has its .dll suffix
 * replaced by .so. An export loses its leading underscore and trailing @ byte count only when both
 * are present, so "_plain" and "name@x" stay as they are. The zlib shared library serves as a real
 * module for loading, export lookup and unloading.
 */
#include "platform/os/modules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testsupport/tempfolder.h"

namespace {

// zlib's shared library is always installed; "z.dll" maps to it by the general
// rule, and its exports give something to call.
constexpr const char* kSystemLibraryFolder = "/usr/lib/x86_64-linux-gnu";

TEST(Modules, NamesMapFromTheWindowsForms) {
  struct Case {
    const char* windows;
    const char* linux_name;
  };
  const Case files[] = {
      {"Glide3x.dll", "libglide3x.so"},
      {"upgrade.dll", "libupgrade.so"},
      {"DebugHelper.dll", "libdebughelper.so"},
      {"DebugHelperOld.DLL", "libdebughelperold.so"},
      {"Other.dll", "libother.so"},
  };
  for (const Case& c : files) EXPECT_EQ(os::linuxModuleName(c.windows), c.linux_name);
  EXPECT_EQ(os::linuxExportName("_PatchFiles@20"), "PatchFiles");
  EXPECT_EQ(os::linuxExportName("_grDrawTriangle@12"), "grDrawTriangle");
  EXPECT_EQ(os::linuxExportName("DebugFunc1"), "DebugFunc1");
  EXPECT_EQ(os::linuxExportName("_plain"), "_plain");
  EXPECT_EQ(os::linuxExportName("name@x"), "name@x");
}

TEST(Modules, LoadsFromTheLibraryPathOrAnAbsoluteFolderOnly) {
  os::Module zlib = os::loadModule("z.dll");
  ASSERT_TRUE(zlib) << "zlib should be on the library path";
  using VersionFunction = const char* (*)();
  // The decorated name goes through the same stripping, so "_zlibVersion@0" finds the plain export
  // zlibVersion.
  auto version = reinterpret_cast<VersionFunction>(zlib.findExport("_zlibVersion@0"));
  ASSERT_NE(version, nullptr);
  // Only the first character of the returned string is checked.
  EXPECT_EQ(version()[0], '1');
  EXPECT_EQ(zlib.findExport("NoSuchExport"), nullptr);
  EXPECT_EQ(zlib.path().front(), '/') << "names the file the loader found: " << zlib.path();

  // With a folder given, the file is taken from that folder, and path() is the folder joined to
  // the mapped file name.
  EXPECT_TRUE(os::loadModule("z.dll", kSystemLibraryFolder));
  EXPECT_EQ(os::loadModule("z.dll", kSystemLibraryFolder).path(),
            std::string(kSystemLibraryFolder) + "/libz.so");
  // A relative folder, or a name that carries a parent or a subfolder part, makes loading fail
  // instead of searching anywhere else.
  EXPECT_FALSE(os::loadModule("z.dll", "relative/folder"));
  EXPECT_FALSE(os::loadModule("..\\z.dll"));
  EXPECT_FALSE(os::loadModule("sub/z.dll"));
  zlib.unload();
  EXPECT_FALSE(zlib);
}

TEST(Modules, AnOpenFileLoadsWhateverItsNameNowLeadsTo) {
  char folder[] = "/tmp/modules_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string copy = std::string(folder) + "/libchecked.so";
  ASSERT_EQ(std::system(("cp " + std::string(kSystemLibraryFolder) + "/libz.so " + copy).c_str()),
            0);
  const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The name is taken away after the check; the open file is what loads.
  ASSERT_EQ(unlink(copy.c_str()), 0);
  // The module comes from the still-open descriptor even though its name no longer exists, and
  // path() reports the name passed in. A descriptor of -1 gives no module.
  os::Module module = os::loadOpenModule(fd, copy);
  // Closing the descriptor straight after loading still leaves the module usable for the export
  // lookup below.
  close(fd);
  ASSERT_TRUE(module);
  EXPECT_EQ(module.path(), copy);
  EXPECT_NE(module.findExport("_zlibVersion@0"), nullptr);
  EXPECT_FALSE(os::loadOpenModule(-1, copy));
  // The copied file is already unlinked, so this only removes the folder made by mkdtemp.
  std::system(("rm -rf " + std::string(folder)).c_str());
}

TEST(Modules, TheCurrentFolderIsNeverSearched) {
  testsupport::TempFolder tmp;
  const std::string folder = tmp.folder().string();
  ASSERT_EQ(std::system(
                ("cp " + std::string(kSystemLibraryFolder) + "/libz.so " + (tmp / "libplanted.so"))
                    .c_str()),
            0);
  // While the current folder is the one holding libplanted.so, the bare name must still fail to
  // load; only naming the folder finds it.
  testsupport::ScopedCurrentFolder current(folder);
  EXPECT_FALSE(os::loadModule("planted.dll"));
  EXPECT_TRUE(os::loadModule("planted.dll", folder)) << "found when its folder is named";
}

}  // namespace
