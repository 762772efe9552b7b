/*
 * Tests CVendrakRegistryKey over a scratch settings store. A key opened for reading (first
 * argument true) never creates the path or writes. Reads clamp numbers into a range and fall back
 * to a default for missing or wrongly typed values. Exchange writes or reads depending on how the
 * key was opened, and rawKey stores setup values through os::RegistryKey directly.
 */
#include "support/registrykey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/tests/scratchsettings.h"

namespace {

constexpr const char* kKeyPath = "Software\\Vendrak Entertainment\\Vendrak Library\\Test";

class RegistryKeyTest : public ScratchSettingsTest {
 protected:
  // Values written straight to the store, bypassing the class under test.
  os::RegistryKey rawKey() { return *os::RegistryKey::create(kKeyPath); }
};

// A reading key on a missing path is not open, so it returns the default 4 and drops the write. A
// writing key creates the path, and a later reading key sees the stored 5 even after trying to
// write 9.
TEST_F(RegistryKeyTest, ReadingNeverCreatesAndWritesOnlyThroughAWritingKey) {
  CVendrakRegistryKey reader(true, "Test", VENDRAK_LIBRARY_GROUP);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.ReadLong("Value", 0, 10, 4), 4);
  reader.WriteLong("Value", 5);
  EXPECT_FALSE(os::registryKeyExists(kKeyPath));

  CVendrakRegistryKey writer(false, "Test", VENDRAK_LIBRARY_GROUP);
  ASSERT_TRUE(writer.IsOpen());
  writer.WriteLong("Value", 5);
  writer.Close();

  CVendrakRegistryKey again(true, "Test", VENDRAK_LIBRARY_GROUP);
  ASSERT_TRUE(again.IsOpen());
  EXPECT_EQ(again.ReadLong("Value", 0, 10, 4), 5);
  again.WriteLong("Value", 9);
  EXPECT_EQ(again.ReadLong("Value", 0, 10, 4), 5) << "a key opened for reading is not written";
}

// ReadLong(name, min, max, default) clamps into [0, 1], so 7 gives 1 and -3 gives 0. A two-byte
// DWORD, a string or a missing value gives 42.
TEST_F(RegistryKeyTest, NumbersClampAndWrongTypesReadAsDefault) {
  os::RegistryKey raw = rawKey();
  raw.setDWord("Seven", 7);
  raw.setDWord("MinusThree", static_cast<uint32_t>(-3));
  const uint8_t twoBytes[] = {1, 2};
  raw.setValue("Short", os::RegistryType::DWord, twoBytes);
  raw.setString("Text", "12");

  CVendrakRegistryKey key(true, "Test", VENDRAK_LIBRARY_GROUP);
  struct Case {
    const char* name;
    int32_t expected;
  };
  const Case cases[] = {
      {"Seven", 1}, {"MinusThree", 0}, {"Short", 42}, {"Text", 42}, {"Missing", 42}};
  for (const Case& c : cases) EXPECT_EQ(key.ReadLong(c.name, 0, 1, 42), c.expected) << c.name;
  // Read unsigned, -3 is 4294967293, which clamps to 10. With a signed range of -10 to 10 it stays
  // -3.
  EXPECT_EQ(key.ReadULong("MinusThree", 0, 10, 42), 10u) << "unsigned comparison";
  EXPECT_EQ(key.ReadLong("MinusThree", -10, 10, 42), -3);
  EXPECT_TRUE(key.ReadBool("Seven", false));
  EXPECT_FALSE(key.ReadBool("MinusThree", true));
}

// ReadString copies the value only when it fits with its terminator, so four letters fit in five
// bytes. With size 4 the default is copied instead, cut to three characters and a terminator. A
// string stored without terminator still reads, and a non-string value gives the default.
TEST_F(RegistryKeyTest, ReadStringAlwaysTerminatesAndNeedsRoomForIt) {
  os::RegistryKey raw = rawKey();
  raw.setString("Four", "abcd");
  raw.setString("Bare", "xyz", false);
  raw.setDWord("Number", 1);

  CVendrakRegistryKey key(true, "Test", VENDRAK_LIBRARY_GROUP);
  char buffer[5];
  EXPECT_TRUE(key.ReadString("Four", buffer, sizeof buffer, "def"));
  EXPECT_STREQ(buffer, "abcd");
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_FALSE(key.ReadString("Four", buffer, 4, "default"));
  EXPECT_EQ(std::string(buffer, 4), std::string("def\0", 4))
      << "no room for the terminator: default, cut";
  EXPECT_TRUE(key.ReadString("Bare", buffer, sizeof buffer, "def"));
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_FALSE(key.ReadString("Number", buffer, sizeof buffer, "d"));
  EXPECT_STREQ(buffer, "d");
}

// A writing key stores each variable as a DWORD, widening signed types with their sign. A reading
// key loads each value back and clamps it to the range given. i16 is read with a minimum of -100,
// so the stored -300 comes back as -100; everything else returns unchanged.
TEST_F(RegistryKeyTest, ExchangeWritesThenReadsEveryVariableType) {
  uint32_t u32 = 0xFFFFFFF0u;
  int32_t i32 = -5;
  int16_t i16 = -300;
  uint16_t u16 = 60000;
  char c = -3;
  unsigned char uc = 200;
  bool flag = true;
  char text[16] = "hello";
  {
    CVendrakRegistryKey writer(false, "Test", VENDRAK_LIBRARY_GROUP);
    writer.Exchange("u32", u32, 0, 0xFFFFFFFFu, 0);
    writer.Exchange("i32", i32, -10, 10, 0);
    writer.Exchange("i16", i16, -1000, 1000, 0);
    writer.Exchange("u16", u16, 0, 65535, 0);
    writer.Exchange("c", c, -10, 10, 0);
    writer.Exchange("uc", uc, 0, 255, 0);
    writer.Exchange("flag", flag, false);
    writer.Exchange("text", text, sizeof text, "");
  }
  os::RegistryKey raw = rawKey();
  EXPECT_EQ(raw.dword("i16"), static_cast<uint32_t>(-300)) << "widened with its sign";
  EXPECT_EQ(raw.dword("u16"), 60000u) << "widened without sign";

  // Zeroes every variable so that only the reads can restore the values.
  u32 = i32 = i16 = u16 = c = uc = 0;
  flag = false;
  text[0] = '\0';
  CVendrakRegistryKey reader(true, "Test", VENDRAK_LIBRARY_GROUP);
  reader.Exchange("u32", u32, 0, 0xFFFFFFFFu, 0);
  reader.Exchange("i32", i32, -10, 10, 0);
  reader.Exchange("i16", i16, -100, 1000, 0);
  reader.Exchange("u16", u16, 0, 65535, 0);
  reader.Exchange("c", c, -10, 10, 0);
  reader.Exchange("uc", uc, 0, 255, 0);
  reader.Exchange("flag", flag, false);
  reader.Exchange("text", text, sizeof text, "");
  EXPECT_EQ(u32, 0xFFFFFFF0u);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(i16, -100) << "clamped to the 16-bit range given";
  EXPECT_EQ(u16, 60000);
  EXPECT_EQ(c, -3);
  EXPECT_EQ(uc, 200);
  EXPECT_TRUE(flag);
  EXPECT_STREQ(text, "hello");
}

}  // namespace
