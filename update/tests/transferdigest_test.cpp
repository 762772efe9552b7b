// The digest a transfer makes of a file while it writes it, and the record of
// it that spares the file's check a second reading.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "testsupport/nginxpeer.h"
#include "update/localfiles/nyraknowndigests.h"
#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyrabackgrounddigest.h"

using namespace transfertest;

namespace {

Md5Context::Digest md5Of(const std::string& data) {
  Md5Context md5;
  md5.update(data.data(), data.size());
  return md5.final();
}

std::string patterned(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = char(i * 131 % 251);
  return data;
}

TEST(BackgroundDigest, EqualsTheDigestOfTheWholeStreamHoweverItArrives) {
  const std::string data =
      patterned(NyraBackgroundDigest::kSlotSize * NyraBackgroundDigest::kSlots * 3 + 17);
  NyraBackgroundDigest digest;
  for (const size_t piece :
       {size_t(1), size_t(1000), NyraBackgroundDigest::kSlotSize + 3, data.size()}) {
    SCOPED_TRACE(piece);
    for (size_t at = 0; at < data.size(); at += piece)
      digest.add(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(digest.finish(), md5Of(data));
  }
  EXPECT_EQ(digest.finish(), md5Of(""));
  // What was added before an abandon counts for nothing.
  digest.add("forgotten", 9);
  digest.abandon();
  digest.add("kept", 4);
  EXPECT_EQ(digest.finish(), md5Of("kept"));
}

class KnownDigests : public ::testing::Test {
 protected:
  void TearDown() override { NyraKnownDigests::forgetAll(); }
  int open(const fs::path& path) {
    m_fd = ::open(path.c_str(), O_RDONLY);
    return m_fd;
  }
  void closeFile() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  testsupport::TempFolder m_scratch;
  int m_fd = -1;
};

// A file's times move on in ticks of the file system's clock: waits until
// that clock has passed the file's last change, so that a change made now is
// one its times can show.
void awaitNextTick(const fs::path& file) {
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > status.st_ctim.tv_sec ||
        (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(KnownDigests, AFileIsKnownUntilForgotten) {
  const fs::path file = m_scratch.folder() / "file.bin";
  writeText(file, "written once");
  const auto identity = NyraKnownDigests::identify(open(file));
  closeFile();
  ASSERT_TRUE(identity.has_value());
  NyraKnownDigests::remember(*identity, md5Of("written once"));
  EXPECT_EQ(NyraKnownDigests::lookup(open(file)), md5Of("written once"));
  closeFile();
  NyraKnownDigests::forgetAll();
  EXPECT_EQ(NyraKnownDigests::lookup(open(file)), std::nullopt);
  closeFile();
}

// A file changed in any way is read again: its bytes rewritten at another
// size, or at the same size with the modification time put back (as touch
// -r or cp -p leave it), its modification time moved, another file put in
// its place with the same size and times, or the file renamed (a change of
// its status like any other).
TEST_F(KnownDigests, ForgetAFileThatChangedInAnyWay) {
  struct Change {
    const char* what;
    void (*apply)(const fs::path& file);
  };
  const Change changes[] = {
      {"size", [](const fs::path& file) { writeText(file, "written once, then more"); }},
      {"same size, modification time put back",
       [](const fs::path& file) {
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         writeText(file, "WRITTEN ONCE");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       }},
      {"modification time",
       [](const fs::path& file) {
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
       }},
      {"inode",
       [](const fs::path& file) {
         const fs::path other = file.string() + ".other";
         writeText(other, "WRITTEN ONCE");
         fs::last_write_time(other, fs::last_write_time(file));
         fs::rename(other, file);
       }},
      {"renamed",
       [](const fs::path& file) {
         const fs::path moved = file.string() + ".moved";
         fs::rename(file, moved);
         fs::rename(moved, file);
       }},
  };
  const fs::path file = m_scratch.folder() / "file.bin";
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    writeText(file, "written once");
    NyraKnownDigests::remember(*NyraKnownDigests::identify(open(file)), md5Of("written once"));
    closeFile();
    ASSERT_EQ(NyraKnownDigests::lookup(open(file)), md5Of("written once"));
    closeFile();
    awaitNextTick(file);
    change.apply(file);
    EXPECT_EQ(NyraKnownDigests::lookup(open(file)), std::nullopt);
    closeFile();
  }
}

// A transfer that failed leaves nothing known of its file.
TEST_F(KnownDigests, AFailedTransferIsNotRemembered) {
  const fs::path file = m_scratch.folder() / "partial.bin";
  writeText(file, "partial");
  const auto identity = NyraKnownDigests::identify(open(file));
  closeFile();
  for (const bool done : {false, true}) {
    NyraBackgroundDigest digest;
    digest.add("partial", 7);
    digest.finishTransfer(done, identity);
    EXPECT_EQ(NyraKnownDigests::lookup(open(file)),
              done ? std::optional(md5Of("partial")) : std::nullopt);
    closeFile();
  }
}

class TransferDigest : public PackageFixture {
 protected:
  void TearDown() override {
    NyraKnownDigests::forgetAll();
    PackageFixture::TearDown();
  }
};

// A fetched file is known by the digest of the bytes written, whatever the
// metamap declares.
TEST_F(TransferDigest, AFetchedFileIsKnownByItsDigest) {
  const std::string data = patterned(300 * 1024 + 5);
  writeText(m_root / "www" / "a.bin", data);
  writeText(m_root / "www" / "short.bin", data.substr(0, 1000));
  testsupport::NginxPeer nginx;
  ASSERT_TRUE(nginx.start(m_root / "nginx", m_root / "www"));
  NyraTransferTask* task = addSource("http://127.0.0.1:" + std::to_string(nginx.port()));
  ASSERT_EQ(task->run(target(resource("a.bin", data))), kFetchDone);
  const int fd = ::open(inTransfer("a.bin").c_str(), O_RDONLY);
  EXPECT_EQ(NyraKnownDigests::lookup(fd), md5Of(data));
  ::close(fd);
  NyraKnownDigests::forgetAll();
  // Shorter than the metamap declares: taken, and left to the check.
  ASSERT_EQ(task->run(target(resource("short.bin", data))), kFetchDone);
  const int shortFd = ::open(inTransfer("short.bin").c_str(), O_RDONLY);
  EXPECT_EQ(NyraKnownDigests::lookup(shortFd), md5Of(data.substr(0, 1000)));
  ::close(shortFd);
}

}  // namespace
