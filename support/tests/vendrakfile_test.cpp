/*
 * Tests the library's file wrapper and path helpers against real files in a temporary folder.
 * VendrakFileTest gives each test a fresh folder and reads the written file back through
 * contents(). In text modes each lone LF becomes CR LF, also across the wrapper's buffer flushes.
 * Binary modes write bytes unchanged, and a file held open cannot be opened again.
 */
#include "support/vendrakfile.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace {

class VendrakFileTest : public testing::Test {
 protected:
  std::string contents() const { return testsupport::readText(m_path); }

  testsupport::TempFolder m_folder;
  // m_folder is declared first, so it is created before this path is built from it.
  const std::string m_path = m_folder / "out.txt";
};

// The buffer is converted in place only when the result and its terminator fit. "a\nb" grows to
// "a\r\nb", which needs 6 bytes, so the 5-byte buffer is left as it was. Existing CR LF pairs
// stay, while lone CR and lone LF both become CR LF.
TEST(ConvertToCRLF, ConvertsOnlyWhenTheBufferHasRoom) {
  char small[5] = "a\nb";
  EXPECT_FALSE(Vendrak_ConvertToCRLF(small, 5));
  EXPECT_STREQ(small, "a\nb");
  char fits[6] = "a\nb";
  EXPECT_TRUE(Vendrak_ConvertToCRLF(fits, 6));
  EXPECT_STREQ(fits, "a\r\nb");
  char mixed[32] = "1\r\n2\r3\n\n4\r";
  EXPECT_TRUE(Vendrak_ConvertToCRLF(mixed, sizeof mixed));
  EXPECT_STREQ(mixed, "1\r\n2\r\n3\r\n\r\n4\r\n");
}

// The name starts after the last '\\' or '/'. The extension comes from the last dot in that name,
// so a dot in a directory gives "".
TEST(FileNames, NameAndExtensionTakeEitherSeparator) {
  EXPECT_STREQ(Vendrak_GetFileName("C:\\maps\\Big.Map.zmp"), "Big.Map.zmp");
  EXPECT_STREQ(Vendrak_GetFileName("/usr/share/file"), "file");
  EXPECT_STREQ(Vendrak_GetFileName("plain"), "plain");
  EXPECT_STREQ(Vendrak_GetExtension("C:\\maps\\Big.Map.zmp"), ".zmp");
  EXPECT_STREQ(Vendrak_GetExtension("dir.d\\noext"), "");
  EXPECT_STREQ(Vendrak_GetExtension("dir.d/noext"), "");
}

TEST_F(VendrakFileTest, TextModeWritesCrLfAndBinaryModeWritesBytesAsGiven) {
  VendrakFile* text = Vendrak_FileOpen(m_path.c_str(), "w");
  ASSERT_NE(text, nullptr);
  Vendrak_FilePuts("one\ntwo\n", text);
  // The count is taken before conversion: "3-three\n" is 8 bytes, although 9 reach the file.
  EXPECT_EQ(Vendrak_FilePrintf(text, "%d-%s\n", 3, "three"), 8);
  Vendrak_FileClose(text);
  EXPECT_EQ(contents(), "one\r\ntwo\r\n3-three\r\n");

  VendrakFile* binary = Vendrak_FileOpen(m_path.c_str(), "wb");
  ASSERT_NE(binary, nullptr);
  const char bytes[] = {'a', '\n', '\0', 'b'};
  Vendrak_FileWrite(bytes, 1, sizeof bytes, binary);
  Vendrak_FileClose(binary);
  EXPECT_EQ(contents(), std::string(bytes, sizeof bytes)) << "writing empties an old file first";

  VendrakFile* zero = Vendrak_FileOpen(m_path.c_str(), "w");
  ASSERT_NE(zero, nullptr);
  Vendrak_FileWrite(bytes, 1, sizeof bytes, zero);
  Vendrak_FileClose(zero);
  // In text mode a raw write is converted too, and the bytes after a zero byte are still written.
  EXPECT_EQ(contents(), std::string("a\r\n\0b", 5))
      << "a zero byte in a text is written, and what follows it";
}

TEST_F(VendrakFileTest, LongTextsKeepEveryLineEndAcrossBufferFlushes) {
  VendrakFile* file = Vendrak_FileOpen(m_path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  const std::string newlines(1200, '\n');
  Vendrak_FilePuts(newlines.c_str(), file);
  std::string crlf;
  // The 1200 LFs expand to 2400 bytes. The pairs that are already CR LF must not be doubled, even
  // when a CR and its LF end up in different flushes.
  for (int i = 0; i < 400; ++i) crlf += "x\r\n";  // CR LF pairs straddle the 500-byte flushes
  Vendrak_FilePuts(crlf.c_str(), file);
  Vendrak_FileClose(file);

  std::string expected;
  for (int i = 0; i < 1200; ++i) expected += "\r\n";
  expected += crlf;
  EXPECT_EQ(contents(), expected);
}

TEST_F(VendrakFileTest, AppendReadAndExclusiveOpen) {
  VendrakFile* first = Vendrak_FileOpen(m_path.c_str(), "a");
  ASSERT_NE(first, nullptr);
  Vendrak_FilePuts("a\n", first);
  // While first holds the file, a second open of the same path fails.
  EXPECT_EQ(Vendrak_FileOpen(m_path.c_str(), "r"), nullptr) << "open files are not shared";
  const int handle = Vendrak_FileGetHandle(first);
  Vendrak_WriteFormatted(handle, "%s|", "raw");
  Vendrak_FileClose(first);

  VendrakFile* again = Vendrak_FileOpen(m_path.c_str(), "ab");
  ASSERT_NE(again, nullptr);
  Vendrak_FilePuts("b", again);
  Vendrak_FileClose(again);
  EXPECT_EQ(contents(), "a\r\nraw|b");

  VendrakFile* reader = Vendrak_FileOpen(m_path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  char buffer[16] = {};
  // "a\r\nraw|b" is 8 bytes, so the read returns 8 even though the buffer holds 16.
  EXPECT_EQ(Vendrak_FileRead(reader, buffer, sizeof buffer), 8u);
  Vendrak_FileClose(reader);
  EXPECT_EQ(Vendrak_FileOpen((m_folder / "missing").c_str(), "r"), nullptr);
  // Closing a null file is accepted.
  Vendrak_FileClose(nullptr);
}

}  // namespace
