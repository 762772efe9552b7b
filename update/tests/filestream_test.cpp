/*
 * Checks NyraFileStream end to end: writing, seeking and reading back through one stream opened
 * with kReadWriteCreate, the error number each failing call leaves for nyraErrorNumber, and the
 * refusal to open a folder. Each test gets a fresh temporary folder from the fixture. m_path names
 * a file in that folder which does not exist until a test creates it.
 */
#include "update/localfiles/nyrafilestream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "testsupport/tempfolder.h"
#include "update/nyraerrors.h"

namespace {

class FileStream : public testing::Test {
 protected:
  testsupport::TempFolder m_folder;
  // Members are initialized in declaration order, so m_folder must stay above m_path; swapped, the
  // path would be built from an unconstructed folder.
  const std::string m_path = m_folder / "stream.bin";
};

TEST_F(FileStream, WritesSeeksAndReadsBack) {
  NyraFileStream out;
  ASSERT_TRUE(out.open(m_path.c_str(), NyraStream::kReadWriteCreate));
  EXPECT_EQ(out.write("hello world", 11), 11);
  EXPECT_EQ(out.size(), 11);
  EXPECT_EQ(out.tell(), 11);  // size leaves the position alone
  EXPECT_EQ(out.seek(6, NyraStream::kFromStart), 6);
  char buffer[16] = {};
  // From position 6 of the 11 bytes only 5 remain, so read returns 5 although the buffer holds 16;
  // the zeroed buffer supplies the terminator EXPECT_STREQ needs.
  EXPECT_EQ(out.read(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(out.read(buffer, sizeof buffer), 0);
  // An offset of -5 from the end of the 11 bytes lands at 11 - 5 = 6, the position seek returns.
  EXPECT_EQ(out.seek(-5, NyraStream::kFromEnd), 6);
  EXPECT_EQ(out.close(), 0);

  NyraFileStream again;
  ASSERT_TRUE(again.open(m_path.c_str(), NyraStream::kReadWriteCreate));
  EXPECT_EQ(again.size(), 0);  // created anew: truncated
}

TEST_F(FileStream, ErrorNumbers) {
  NyraFileStream stream;
  // Clearing the error number first shows that size on an unopened stream sets kAccess itself
  // rather than leaving an earlier value.
  setNyraErrorNumber(0);
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kAccess);
  EXPECT_EQ(stream.close(), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kBadHandle);
  char byte;
  EXPECT_EQ(stream.read(&byte, 1), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kBadHandle);

  EXPECT_FALSE(stream.open(nullptr, NyraStream::kReadExisting));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  EXPECT_FALSE(stream.open(m_path.c_str(), NyraStream::kReadExisting));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNoEntry);

  ASSERT_TRUE(stream.open(m_path.c_str(), NyraStream::kReadWriteCreate));
  // Opening a stream that is already open fails with kAccess and leaves the first open in place.
  EXPECT_FALSE(stream.open(m_path.c_str(), NyraStream::kReadWriteCreate));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kAccess);
  // An origin outside the stream's named constants is rejected with kInvalid, as is a position
  // before the start.
  EXPECT_EQ(stream.seek(0, 7), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  EXPECT_EQ(stream.seek(-1, NyraStream::kFromStart), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
}

TEST_F(FileStream, AFolderDoesNotOpen) {
  NyraFileStream stream;
  EXPECT_FALSE(stream.open(m_folder.path().c_str(), NyraStream::kReadExisting));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kIsFolder);
}

}  // namespace
