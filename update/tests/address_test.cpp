/*
 * Checks how NyraAddress splits an address text into kind, host, port and path. A table of cases
 * parses each text on a fresh object and compares the parse result, the validity and every
 * accessor, so each row also pins down what an invalid text leaves behind. Further tests cover
 * cutting long text, a reparse that fails, copying and assignment, and a null text.
 */
#include "update/transfer/nyraaddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row holds the input and the expected parse result, which is also the expected isValid. It
// then gives the kind, port, host and path expected afterwards, and invalid rows set these too.
struct AddressCase {
  const char* text;
  int valid;
  int32_t kind;
  uint16_t port;
  const char* host;
  const char* path;
};

class AddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressParse, SplitsSchemeHostPortAndPath) {
  const AddressCase& c = GetParam();
  NyraAddress address;
  EXPECT_EQ(address.parse(c.text), c.valid);
  EXPECT_EQ(address.isValid(), c.valid);
  EXPECT_EQ(address.kind(), c.kind);
  EXPECT_EQ(address.port(), c.port);
  EXPECT_EQ(address.host(), c.host);
  EXPECT_EQ(address.path(), c.path);
  // The stored text is the input unchanged, even when the parse fails or quotes are dropped from
  // host and path.
  EXPECT_STREQ(address.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressParse,
    testing::Values(
        AddressCase{"http://host:8080/dir/f", 1, NyraAddress::kHttp, 8080, "host", "/dir/f"},
        AddressCase{"ftp://host", 1, NyraAddress::kFtp, 21, "host", ""},
        AddressCase{"uri:HTTP://host/a//b", 1, NyraAddress::kHttp, 80, "host", "/a//b"},
        AddressCase{"file://C:\\upd", 1, NyraAddress::kFile, 0, "", "C:\\upd"},
        AddressCase{"HtTp://h/", 1, NyraAddress::kHttp, 80, "h", ""},
        AddressCase{"nyra://h", 1, NyraAddress::kNyra, 640, "h", ""},
        AddressCase{"portal://h", 1, NyraAddress::kPortal, 641, "h", ""},
        AddressCase{"gopher://h", 1, NyraAddress::kGopher, 70, "h", ""},
        AddressCase{"ROM://disc", 1, NyraAddress::kRom, 0, "", "disc"},
        // The prefix is recognised in lower case only.
        AddressCase{"URI:http://h", 0, NyraAddress::kNone, 0, "h", ""},
        AddressCase{"", 0, NyraAddress::kNone, 0, "", ""},
        AddressCase{"///", 0, NyraAddress::kNone, 0, "", ""},
        AddressCase{"http:", 0, NyraAddress::kHttp, 80, "", ""},
        AddressCase{"http://", 0, NyraAddress::kHttp, 80, "", ""},
        AddressCase{"file:/C:\\x", 0, NyraAddress::kFile, 0, "", ""},
        // Ports keep their low 16 bits, whatever the digits.
        AddressCase{"http://host:99999/x", 1, NyraAddress::kHttp, 34463, "host", "/x"},
        AddressCase{"http://host:/x", 1, NyraAddress::kHttp, 0, "host", "/x"},
        AddressCase{"http://h:99999999999999999999999", 1, NyraAddress::kHttp, 65535, "h", ""},
        AddressCase{"http://h:-1", 1, NyraAddress::kHttp, 65535, "h", ""},
        // Quotes: a quoted part runs across slashes; an unterminated one to
        // the end; a quote inside a part ends it.
        AddressCase{"file://\"/srv/updates\"", 1, NyraAddress::kFile, 0, "", "/srv/updates"},
        AddressCase{"file://\\srv\\updates", 1, NyraAddress::kFile, 0, "", "\\srv\\updates"},
        AddressCase{"file://'/srv/x", 1, NyraAddress::kFile, 0, "", "/srv/x"},
        AddressCase{"http://'a/b'/c", 1, NyraAddress::kHttp, 80, "a/b", "/c"},
        AddressCase{"http://ho\"st\"/p", 1, NyraAddress::kHttp, 80, "ho", ""}));

TEST(Address, KeepsAtMost259CharactersOfText) {
  const std::string text = "http://h/" + std::string(300, 'p');
  NyraAddress address(text.c_str());
  EXPECT_EQ(address.textLength(), 259u);
  EXPECT_EQ(std::string(address.text()), text.substr(0, 259));
  EXPECT_EQ(address.path().size(), 259u - 8u);
}

// A failed reparse clears host and path and resets the port to the scheme's default 80 rather than
// keeping 8080.
TEST(Address, ReparseForgetsTheOldHostAndPath) {
  NyraAddress address("http://host:8080/x");
  EXPECT_EQ(address.parse("http://"), 0);
  EXPECT_EQ(address.host(), "");
  EXPECT_EQ(address.path(), "");
  EXPECT_EQ(address.port(), 80);
}

TEST(Address, CopyKeepsAnExplicitPort) {
  const NyraAddress original("http://host:8080/x");
  const NyraAddress copy(original);
  EXPECT_EQ(copy.port(), 8080);
  EXPECT_EQ(copy.path(), "/x");
  NyraAddress assigned;
  assigned = original;
  EXPECT_EQ(assigned.port(), 8080);
  EXPECT_EQ(assigned.host(), "host");
}

// A null text is taken as empty: parse gives 0 and text() is an empty string, not a null pointer.
TEST(Address, NullTextIsEmptyAndInvalid) {
  NyraAddress address;
  EXPECT_EQ(address.parse(nullptr), 0);
  EXPECT_EQ(address.textLength(), 0u);
  EXPECT_STREQ(address.text(), "");
}

}  // namespace
