// The file-copy transfer task and the task factory.

#include <gtest/gtest.h>

#include <thread>

#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyrafiletransfer.h"

using namespace transfertest;

namespace {

// Adds a helper that declares a resource with the given name and data, makes its target and runs
// the task on it; the data's length is the size the copy may reach.
class FileCopy : public PackageFixture {
 protected:
  NyraFetchResult runFor(NyraTransferTask* task, const std::string& name, const std::string& data) {
    return task->run(target(resource(name, data)));
  }
};

TEST_F(FileCopy, CopiesIntoNewTransferFoldersAndReports) {
  // Three blocks of 16384 bytes plus 17, so the size is not a multiple of 16384.
  const std::string data(3 * 16384 + 17, 'z');
  // The backslash in "d\\a.bin" maps to the d subfolder in both the source and the transfer
  // folder.
  writeText(m_source / "d" / "a.bin", data);
  NyraTransferTask* task = addSource(fileSource(m_source));
  EXPECT_EQ(runFor(task, "d\\a.bin", data), kFetchDone);
  EXPECT_EQ(readText(inTransfer("d/a.bin")), data);
  const auto reports = m_monitor.reports();
  // Exactly two reports: code 3 when the copy begins and code 7 when it ends, each carrying the
  // byte count.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, 3);
  EXPECT_EQ(reports[0].text, "begin file copy");
  EXPECT_EQ(reports[0].value, int(data.size()));
  EXPECT_EQ(reports[1].code, 7);
  EXPECT_EQ(reports[1].text, "end file copy");
  EXPECT_EQ(reports[1].value, int(data.size()));
}

TEST_F(FileCopy, AnEmptyFileIsCopied) {
  writeText(m_source / "empty", "");
  EXPECT_EQ(runFor(addSource(fileSource(m_source)), "empty", ""), kFetchDone);
  EXPECT_TRUE(fs::exists(inTransfer("empty")));
  // The end report still comes, with value 0.
  EXPECT_EQ(m_monitor.find(7).value, 0);
}

TEST_F(FileCopy, TheBackslashFormOfAFolderWorks) {
  writeText(m_source / "a.txt", "abc");
  std::string text = m_source.string();
  // Every slash becomes a backslash, so the file URI holds a backslash-separated path.
  std::replace(text.begin(), text.end(), '/', '\\');
  EXPECT_EQ(runFor(addSource("file://" + text), "a.txt", "abc"), kFetchDone);
}

TEST_F(FileCopy, AMissingSourceFolderIsCheckedOnce) {
  NyraTransferTask* task = addSource(fileSource(m_root / "later"));
  EXPECT_EQ(runFor(task, "a.txt", "abc"), kFetchNotAvailable);
  // The missing folder makes the task unusable; the folder created afterwards is not looked at
  // again, and neither run makes a report.
  EXPECT_FALSE(task->usable());
  writeText(m_root / "later" / "b.txt", "abc");
  EXPECT_EQ(runFor(task, "b.txt", "abc"), kFetchNotAvailable);
  EXPECT_TRUE(m_monitor.reports().empty());
}

// A share holding a larger file than the metamap declares is not copied past
// the declared size, and nothing of it stays.
TEST_F(FileCopy, AFileLargerThanDeclaredIsRefused) {
  writeText(m_source / "big.bin", std::string(3 * 16384 + 1, 'b'));
  NyraTransferTask* task = addSource(fileSource(m_source));
  // 37 bytes are declared while the file holds 49153, so the copy fails with EFBIG and its partial
  // file is removed.
  EXPECT_EQ(runFor(task, "big.bin", std::string(37, 'b')), kFetchSourceFailed);
  EXPECT_EQ(nyraErrorNumber(), EFBIG);
  EXPECT_EQ(nyraTransferRefusal(), "the file is larger than the 37 bytes it may have");
  EXPECT_FALSE(fs::exists(inTransfer("big.bin")));
  EXPECT_FALSE(task->usable());
}

TEST_F(FileCopy, AMissingSourceFileFailsTheSource) {
  NyraTransferTask* task = addSource(fileSource(m_source));
  EXPECT_EQ(runFor(task, "nothere.txt", "abc"), kFetchSourceFailed);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNoEntry);
  EXPECT_FALSE(task->usable());
}

TEST_F(FileCopy, ANameThatDoesNotFitFailsTheSource) {
  NyraTransferTask* task = addSource(fileSource(m_source));
  // Folder path, separator and name total 260 characters.
  const std::string name(259 - m_source.string().size(), 'n');  // name + 1 reaches the room
  EXPECT_EQ(runFor(task, name, "abc"), kFetchSourceFailed);
  EXPECT_FALSE(task->usable());
}

TEST_F(FileCopy, ANameLeavingTheSourceFolderIsRefused) {
  writeText(m_root / "secret.txt", "abc");
  NyraTransferTask* task = addSource(fileSource(m_source));
  EXPECT_EQ(runFor(task, "..\\secret.txt", "abc"), kFetchSourceFailed);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  // The escaping name is refused as invalid, but unlike a missing or oversized file the task stays
  // usable.
  EXPECT_TRUE(task->usable());
}

TEST_F(FileCopy, AnUncreatableDestinationIsALocalError) {
  writeText(m_source / "a.txt", "abc");
  // A file where the game/_xfer folder must go makes the destination impossible to create,
  // reported as a local error rather than a source failure.
  writeText(m_local / "game" / "_xfer", "blocks the folder");
  EXPECT_EQ(runFor(addSource(fileSource(m_source)), "a.txt", "abc"), kFetchLocalFileError);
}

TEST_F(FileCopy, ACancelDeletesTheDestination) {
  const std::string data(50000, 'c');
  writeText(m_source / "a.txt", data);
  // Stop is set before the run, so the copy cancels, removes its destination and ends with a
  // report of value 0.
  m_worker.m_stop = true;
  EXPECT_EQ(runFor(addSource(fileSource(m_source)), "a.txt", data), kFetchCanceled);
  EXPECT_FALSE(fs::exists(inTransfer("a.txt")));
  EXPECT_EQ(m_monitor.find(7).value, 0);
}

TEST_F(FileCopy, OneSourceServesParallelCopies) {
  constexpr int kFiles = 8;
  NyraTransferTask* task = addSource(fileSource(m_source));
  std::vector<NyraTarget*> targets;
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    // Each file has its own size and letter, so crossed writes between threads would show in the
    // comparison.
    contents.push_back(std::string(20000 + i * 1000, char('a' + i)));
    const std::string name = "f" + std::to_string(i);
    writeText(m_source / name, contents.back());
    targets.push_back(target(resource(name, contents.back())));
  }
  std::vector<NyraFetchResult> results(kFiles);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i)
    threads.emplace_back([&, i] { results[i] = task->run(targets[i]); });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(results[i], kFetchDone);
    EXPECT_EQ(readText(inTransfer("f" + std::to_string(i))), contents[i]);
  }
}

TEST_F(FileCopy, TheFactoryMakesTasksOnlyForTransferSchemes) {
  NyraTransferTask* task = addSource(fileSource(m_source));
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->schemeName(), "file");
  EXPECT_FALSE(task->canMapDirectly());
  // A new task starts at priority -1.
  EXPECT_EQ(task->m_priority.load(), -1);
  // None of these schemes, rom included, yields a transfer task.
  for (const char* text : {"nyra://host/x", "portal://host/x", "finger://host", "telnet://host",
                           "gopher://host/x", "rom://x"}) {
    SCOPED_TRACE(text);
    NyraUri* uri = m_map->addUri(text);
    NyraLocatorPlatform* link = m_map->linkLocatorPlatform(m_platform, uri, "");
    EXPECT_EQ(createTransferTask(link, false, true), nullptr);
  }
  NyraLocatorPlatform noUri;
  // A link with no URI also yields no task.
  EXPECT_EQ(createTransferTask(&noUri, false, false), nullptr);
  NyraLocatorPlatform* link =
      m_map->linkLocatorPlatform(m_platform, m_map->addUri(fileSource(m_source).c_str()), "m");
  // With both flags set, the task reports itself as a map locator source and a fallback source and
  // keeps the link's address as its source.
  std::unique_ptr<NyraTransferTask> marked(createTransferTask(link, true, true));
  EXPECT_TRUE(marked->isMapLocatorSource());
  EXPECT_TRUE(marked->isFallbackSource());
  EXPECT_EQ(std::string(marked->source().text()), fileSource(m_source));
}

}  // namespace
