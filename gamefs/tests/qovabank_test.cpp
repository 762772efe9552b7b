/*
 * Tests for QovaBank, a store of named accounts. Each account holds typed items and byte boxes
 * named by text or number. fillSample builds an account in a set order and expectSample checks it
 * after SaveBank/OpenBank or BuildImage/LoadImage, while other tests read the image layout at
 * fixed offsets. A table of damaged images checks that loading rejects bad offsets, counts and
 * sizes and keeps the current accounts. Death tests check that a chunk that fails to unpack ends
 * the process with a message naming the loader.
 */
#include "gamefs/qovabank.h"
#include "gamefs/tests/vfstestfixture.h"
#include "platform/os/bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <unistd.h>

using namespace gamefstest;

namespace {

// An account with every item type, set out of type order, and boxes of both kinds.
void fillSample(QovaBank& bank) {
  // Items are set as text, double, int, int so the image test can see them regrouped by type; box
  // 9 is selected but holds no data.
  bank.SelectAccount("Player");
  bank.SetString("Title", "Commander");
  bank.SetDouble("Ratio", 0.625);
  bank.SetInt("Kills", -42);
  bank.SetInt("Units", 7);
  bank.SelectBox("Map");
  bank.WriteBox("north-ridge", 11);
  bank.SelectBox(3);
  bank.WriteBox("\x01\x02\x03", 3);
  bank.SelectBox(9);  // selected, never written
  bank.SelectAccount("Other");
  bank.SetInt("Level", 12);
}

// Names in lowercase or uppercase still find accounts, items and boxes, so every lookup ignores
// case.
void expectSample(QovaBank& bank) {
  ASSERT_EQ(bank.SelectAccount("player"), 1);
  EXPECT_STREQ(bank.GetString("title", nullptr), "Commander");
  EXPECT_EQ(bank.GetDouble("RATIO", 0.0), 0.625);
  EXPECT_EQ(bank.GetInt("Kills", 0), -42);
  EXPECT_EQ(bank.GetInt("Units", 0), 7);
  ASSERT_EQ(bank.SelectBox("map"), 1);
  char text[32] = {};
  EXPECT_EQ(bank.ReadBox(text, sizeof(text)), 11);
  EXPECT_STREQ(text, "north-ridge");
  ASSERT_EQ(bank.SelectBox(3), 1);
  EXPECT_EQ(bank.GetBoxSize(), 3);
  // Only "Map" and box 3 are stored; box 9 held no bytes and is dropped on save.
  EXPECT_EQ(bank.Accounts()[0].boxes.size(), 2u) << "the empty box is not stored";
  ASSERT_EQ(bank.SelectAccount("Other"), 1);
  EXPECT_EQ(bank.GetInt("Level", 0), 12);
}

class QovaBankFiles : public VfsFixture, public testing::WithParamInterface<bool> {};

TEST_P(QovaBankFiles, SaveAndOpenKeepEveryItemAndBox) {
  QovaBank bank;
  fillSample(bank);
  // The bool parameter is passed as SaveBank's third argument, and both values must load back the
  // same.
  ASSERT_EQ(bank.SaveBank("save.bnk", "Campaign", GetParam(), false), 1);
  QovaBank loaded;
  // The expected bank name matches regardless of case.
  ASSERT_EQ(loaded.OpenBank("save.bnk", "CAMPAIGN", nullptr), 1);
  expectSample(loaded);
}

TEST_P(QovaBankFiles, OpenWithAnAccountNameLoadsOnlyThatAccount) {
  QovaBank bank;
  fillSample(bank);
  ASSERT_EQ(bank.SaveBank("save.bnk", "Campaign", GetParam(), false), 1);
  QovaBank loaded;
  // Naming an account loads only that account, matched without regard to case.
  ASSERT_EQ(loaded.OpenBank("save.bnk", nullptr, "other"), 1);
  ASSERT_EQ(loaded.Accounts().size(), 1u);
  EXPECT_EQ(loaded.Accounts()[0].name, "Other");
}

INSTANTIATE_TEST_SUITE_P(PackedAndRaw, QovaBankFiles, testing::Bool());

TEST(QovaBankImage, ItemsAreStoredIntegersThenDoublesThenTexts) {
  QovaBank bank;
  fillSample(bank);
  std::vector<uint8_t> image;
  ASSERT_TRUE(bank.BuildImage("Campaign", false, image));
  // Byte 24 of the header is the flag that marks the pool as packed; this image leaves it at 0.
  ASSERT_EQ(image[24], 0) << "a tiny pool does not shrink when packed";
  os::ByteReader in(image);
  // Header offset 12 holds the position of the name pool; every name and text below is an offset
  // into it.
  in.seek(12);
  const uint32_t pool = in.u32le();
  // The account record starts at kHeaderSize; from its offset 8 come the counts of integers,
  // doubles, texts and non-empty boxes.
  in.seek(QovaBank::kHeaderSize + 8);
  EXPECT_EQ(in.u32le(), 2u);  // integers
  EXPECT_EQ(in.u32le(), 1u);  // doubles
  EXPECT_EQ(in.u32le(), 1u);  // texts
  EXPECT_EQ(in.u32le(), 2u);  // boxes with data
  // The body starts 32 bytes into the record. Integers are stored as name and value pairs, then
  // doubles, then texts, where both the name and the text are pool offsets.
  in.seek(QovaBank::kHeaderSize + 32);
  const char* names = reinterpret_cast<const char*>(image.data() + pool);
  EXPECT_STREQ(names + in.u32le(), "Kills");
  EXPECT_EQ(in.i32le(), -42);
  EXPECT_STREQ(names + in.u32le(), "Units");
  // Skips the value 7 that belongs to "Units".
  in.skip(4);
  EXPECT_STREQ(names + in.u32le(), "Ratio");
  EXPECT_EQ(in.f64le(), 0.625);
  EXPECT_STREQ(names + in.u32le(), "Title");
  EXPECT_STREQ(names + in.u32le(), "Commander");
  // Box directory: the data position is the file offset of the data.
  EXPECT_STREQ(names + in.u32le(), "Map");
  // Each box entry holds a name offset, a number (0 for a named box), the data position and the
  // size. The next entry's name is 0xFFFFFFFF because box 3 is numbered only.
  EXPECT_EQ(in.i32le(), 0);
  const uint32_t position = in.u32le();
  EXPECT_EQ(in.u32le(), 11u);
  EXPECT_EQ(std::memcmp(image.data() + position, "north-ridge", 11), 0);
  EXPECT_EQ(in.u32le(), 0xFFFFFFFFu);
  EXPECT_EQ(in.i32le(), 3);
}

// Two hundred copies of one text and 5000 zero bytes compress well, so both the pool flag (byte
// 24) and the body flag (record offset 24) are set.
TEST(QovaBankImage, LargeBanksPackTheirBodiesAndPool) {
  QovaBank bank;
  bank.SelectAccount("Big");
  for (int i = 0; i < 200; ++i)
    bank.SetString(("name" + std::to_string(i)).c_str(), "the same long text again and again");
  bank.SelectBox(1);
  std::vector<uint8_t> zeros(5000, 0);
  bank.WriteBox(zeros.data(), int32_t(zeros.size()));
  std::vector<uint8_t> image;
  ASSERT_TRUE(bank.BuildImage("B", true, image));
  EXPECT_EQ(image[24], 1);
  EXPECT_EQ(image[QovaBank::kHeaderSize + 24], 1);
  // The image must come out smaller than the box data alone, which shows the body really was
  // packed.
  EXPECT_LT(image.size(), 5000u);
  QovaBank loaded;
  ASSERT_EQ(loaded.LoadImage(image, "b.bnk", nullptr, nullptr), 1);
  loaded.SelectAccount("Big");
  EXPECT_STREQ(loaded.GetString("name199", ""), "the same long text again and again");
  loaded.SelectBox(1);
  EXPECT_EQ(loaded.GetBoxSize(), 5000);
}

TEST(QovaBankImage, NothingToSaveAndEmptyAccounts) {
  QovaBank bank;
  std::vector<uint8_t> image;
  // With no accounts there is nothing to build, so BuildImage returns false.
  EXPECT_FALSE(bank.BuildImage("B", false, image));
  bank.SelectAccount("Empty");
  ASSERT_TRUE(bank.BuildImage("Bank", false, image));
  // The empty account gets no record, which leaves the header and a five-byte pool.
  EXPECT_EQ(image.size(), QovaBank::kHeaderSize + 5) << "header and pool only";
}

// With no accounts SaveBank returns 0 and writes neither the bank nor its .cpa audit.
TEST_F(VfsFixture, SaveBankWithoutAccountsWritesNothing) {
  QovaBank bank;
  EXPECT_EQ(bank.SaveBank("none.bnk", "B", false, true), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("none.bnk")));
  EXPECT_FALSE(std::filesystem::exists(Path("none.cpa")));
}

TEST_F(VfsFixture, SaveBankThatCannotWriteGivesZeroAndKeepsTheOldFile) {
  QovaBank bank;
  fillSample(bank);
  // A folder in the path that does not exist makes the save fail with 0.
  EXPECT_EQ(bank.SaveBank("missing\\save.bnk", "B", false, false), 0);
  writeBytes(Path("save.bnk"), bytesOf("previous"));
  std::filesystem::permissions(
      m_scratch.folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The folder is made read-only, but a root user can still write to it, so the second failure is
  // checked only when access reports the folder as not writable.
  const bool canStillWrite = ::access(m_scratch.folder.c_str(), W_OK) == 0;  // root ignores modes
  if (!canStillWrite) {
    EXPECT_EQ(bank.SaveBank("save.bnk", "B", false, false), 0);
  }
  std::filesystem::permissions(m_scratch.folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(readBytes(Path("save.bnk")), bytesOf("previous"));
}

// Items need a current account. SelectAccount returns 0 when it creates the account and 1 when the
// account already exists.
TEST(QovaBankItems, SettingReplacesValueAndType) {
  QovaBank bank;
  EXPECT_EQ(bank.SetInt("x", 1), 0) << "no current account";
  EXPECT_EQ(bank.GetInt("x", 5), 5);
  EXPECT_EQ(bank.SelectAccount("A"), 0);
  // A null text is refused and adds no item.
  EXPECT_EQ(bank.SetString("x", nullptr), 0);
  EXPECT_EQ(bank.HasItem("x"), 0);
  bank.SetString("x", "text");
  // "X" replaces the item "x" because names ignore case; the item becomes an integer and its old
  // text is cleared.
  bank.SetInt("X", 9);
  EXPECT_EQ(bank.Accounts()[0].items.size(), 1u);
  EXPECT_EQ(bank.Accounts()[0].items[0].type, QovaBankItem::kInt);
  EXPECT_TRUE(bank.Accounts()[0].items[0].text.empty());
  // Getting an item as a type other than its own returns the given default.
  EXPECT_STREQ(bank.GetString("x", "none"), "none");
  EXPECT_EQ(bank.GetDouble("x", 2.5), 2.5) << "a value of another type gives the default";
  EXPECT_EQ(bank.GetInt("x", 0), 9);
}

TEST(QovaBankBoxes, WriteSeekAndRead) {
  QovaBank bank;
  // Boxes need a current account, and SelectBox returns 0 when it creates a box.
  EXPECT_EQ(bank.SelectBox(1), 0);
  bank.SelectAccount("A");
  EXPECT_EQ(bank.WriteBox("x", 1), 0) << "no current box";
  EXPECT_EQ(bank.SelectBox("box"), 0);
  std::vector<uint8_t> twenty(20, 'a');
  bank.WriteBox(twenty.data(), 20);
  // Writing at position 5 overwrites bytes 5 to 14 in place, so the size stays 20 and the position
  // moves to 15.
  EXPECT_EQ(bank.SeekBox(5), 5);
  bank.WriteBox("bbbbbbbbbb", 10);
  EXPECT_EQ(bank.GetBoxSize(), 20);
  // Ten more bytes written at 15 run 5 past the end, so the box grows to 25.
  EXPECT_EQ(bank.Accounts()[0].boxes[0].position, 15);
  bank.WriteBox("cccccccccc", 10);
  EXPECT_EQ(bank.GetBoxSize(), 25);
  // Seeking clamps: -3 becomes 0 and 1000 becomes the size, 25.
  EXPECT_EQ(bank.SeekBox(-3), 0);
  EXPECT_EQ(bank.SeekBox(1000), 25);
  char out[32] = {};
  EXPECT_EQ(bank.ReadBox(out, 4), 0) << "at the end";
  bank.SeekBox(3);
  // A read asks for 32 bytes but gets only the 22 between position 3 and the end.
  EXPECT_EQ(bank.ReadBox(out, 32), 22);
  EXPECT_EQ(std::string(out, 22), "aabbbbbbbbbbcccccccccc");
  EXPECT_EQ(bank.SeekBoxEnd(), 25);
  EXPECT_EQ(bank.SelectBox("BOX"), 1);
  // Selecting an existing box returns 1 and leaves its position where it was.
  EXPECT_EQ(bank.Accounts()[0].boxes[0].position, 25) << "selecting keeps the position";
  bank.SelectAccount("A");
  EXPECT_EQ(bank.GetBoxSize(), 0) << "selecting the account clears its current box";
}

// The audit lists items in the order they were set, prints integers in decimal and as 32-bit hex,
// and also lists the empty box 9 that the image leaves out.
TEST(QovaBankAudit, ListsAccountsItemsAndBoxes) {
  QovaBank bank;
  fillSample(bank);
  EXPECT_EQ(bank.AuditText(),
            "QovaBank Audit File\n\n"
            "Number of accounts: 2\n\n"
            "Account:  \"Player\"\n{\n"
            "   Item \"Title\" String:  \"Commander\"\n"
            "   Item \"Ratio\" Double:  0.625000\n"
            "   Item \"Kills\" Integer:  -42 (0xffffffd6)\n"
            "   Item \"Units\" Integer:  7 (0x00000007)\n"
            "\n"
            "   Safe-Deposit Box \"Map\" contains 11 bytes\n"
            "   Safe-Deposit Box #3 contains 3 bytes\n"
            "   Safe-Deposit Box #9 contains 0 bytes\n"
            "}\n\n"
            "Account:  \"Other\"\n{\n"
            "   Item \"Level\" Integer:  12 (0x0000000c)\n"
            "\n"
            "}\n\n"
            "----------EOF----------\n");
}

// With the fourth argument true, the audit is written beside the bank under the same base name
// with a .cpa extension.
TEST_F(VfsFixture, SaveBankWritesTheAuditBesideTheBank) {
  QovaBank bank;
  fillSample(bank);
  ASSERT_EQ(bank.SaveBank("game.sav", "B", true, true), 1);
  const std::vector<uint8_t> audit = readBytes(Path("game.cpa"));
  EXPECT_EQ(std::string(audit.begin(), audit.end()), bank.AuditText());
}

// A valid raw image to damage: one account "A" with an int and a numbered box.
std::vector<uint8_t> validImage() {
  // Layout used by the damage table: one integer item fills the first 8 body bytes, so the box
  // entry begins at kBody + 8.
  QovaBank bank;
  bank.SelectAccount("A");
  bank.SetInt("n", 1);
  bank.SelectBox(2);
  bank.WriteBox("data", 4);
  std::vector<uint8_t> image;
  bank.BuildImage("Bank", false, image);
  return image;
}

// Stores a value little-endian at a byte offset; the offset must already lie inside the image.
void putU32(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = uint8_t(value >> (8 * i));
}

// One damaged image: a label, a change applied to a valid image, and the result LoadImage must
// return.
struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>&);
  int32_t result;
};

// The account record follows the header directly, and its body begins 32 bytes after it.
constexpr size_t kRecord = QovaBank::kHeaderSize;
constexpr size_t kBody = kRecord + 32;

// Header offsets: 8 is the bank name, 12 the pool and 20 the version. Record offsets: 0 is the
// record size, 4 the account name, 8 the integer count and 20 the box count. Every change fails
// with 0, except a record size below the header, which stops loading and returns 1.
const Damage kDamages[] = {
    {"short header", [](std::vector<uint8_t>& i) { i.resize(20); }, 0},
    {"wrong magic", [](std::vector<uint8_t>& i) { i[0] = 'X'; }, 0},
    {"version 2", [](std::vector<uint8_t>& i) { putU32(i, 20, 2); }, 0},
    {"pool beyond the end", [](std::vector<uint8_t>& i) { putU32(i, 12, 0xFFFFFFF0u); }, 0},
    {"pool inside the header", [](std::vector<uint8_t>& i) { putU32(i, 12, 10); }, 0},
    {"bank name outside the pool", [](std::vector<uint8_t>& i) { putU32(i, 8, 100000); }, 0},
    {"record past the pool", [](std::vector<uint8_t>& i) { putU32(i, kRecord, 0x7FFFFFFF); }, 0},
    {"account name outside the pool",
     [](std::vector<uint8_t>& i) { putU32(i, kRecord + 4, 0xFFFFFFFFu); }, 0},
    {"huge item count", [](std::vector<uint8_t>& i) { putU32(i, kRecord + 8, 0xFFFFFFFFu); }, 0},
    {"huge box count", [](std::vector<uint8_t>& i) { putU32(i, kRecord + 20, 0x10000000u); }, 0},
    {"item name outside the pool", [](std::vector<uint8_t>& i) { putU32(i, kBody, 0x7FFFFFFF); },
     0},
    {"box data before the body", [](std::vector<uint8_t>& i) { putU32(i, kBody + 8 + 8, 3); }, 0},
    {"box size past the body",
     [](std::vector<uint8_t>& i) { putU32(i, kBody + 8 + 12, 0xFFFFFFFFu); }, 0},
    {"record size below the header ends loading",
     [](std::vector<uint8_t>& i) { putU32(i, kRecord, 4); }, 1},
};

class QovaBankMalformed : public testing::TestWithParam<Damage> {};

// A failed load returns 0 and keeps the account that was selected before. The one case that
// returns 1 replaces the accounts and leaves none.
TEST_P(QovaBankMalformed, GivesTheFailureResultAndKeepsTheBank) {
  std::vector<uint8_t> image = validImage();
  GetParam().apply(image);
  QovaBank bank;
  bank.SelectAccount("Kept");
  EXPECT_EQ(bank.LoadImage(image, "bad.bnk", "bank", nullptr), GetParam().result)
      << GetParam().what;
  if (GetParam().result == 0) {
    ASSERT_EQ(bank.Accounts().size(), 1u);
    EXPECT_EQ(bank.Accounts()[0].name, "Kept");
  } else {
    EXPECT_TRUE(bank.Accounts().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, QovaBankMalformed, testing::ValuesIn(kDamages));

// A bank name that differs from the expected one fails the load and keeps the existing accounts.
TEST(QovaBankImage, ABankNameThatDiffersKeepsTheBank) {
  QovaBank bank;
  bank.SelectAccount("Kept");
  EXPECT_EQ(bank.LoadImage(validImage(), "b.bnk", "Other", nullptr), 0);
  EXPECT_EQ(bank.Accounts()[0].name, "Kept");
}

TEST_F(VfsFixture, OpenBankOfAMissingFileGivesZero) {
  QovaBank bank;
  EXPECT_EQ(bank.OpenBank("missing.bnk", nullptr, nullptr), 0);
}

// Says whether the bad chunk goes into the pool or into the account body, and which message the
// process must print.
struct FatalCase {
  bool pool;
  const char* message;
};

class QovaBankFatalDeathTest : public testing::TestWithParam<FatalCase> {};

TEST_P(QovaBankFatalDeathTest, AChunkThatDoesNotUnpackEndsTheProcess) {
  std::vector<uint8_t> image = validImage();
  // A SQSH chunk header claiming more packed bytes than there are.
  const uint8_t chunk[] = {'S', 'Q', 'S', 'H', 2, 1, 0, 0xFF, 0xFF, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
  // For the pool, the header flag is set and the chunk is appended to the image. For the body, the
  // record's packed flag at offset 24 is set and the chunk overwrites the start of the body.
  if (GetParam().pool) {
    image[24] = 1;
    image.insert(image.end(), std::begin(chunk), std::end(chunk));
  } else {
    putU32(image, kRecord + 24, 1);
    std::memcpy(image.data() + kBody, chunk, sizeof(chunk));
  }
  // The child process must exit with code 1 and print the loader's decompression error; the app
  // object is started first inside the child.
  EXPECT_EXIT(
      {
        testsupport::StartedGameApp started;
        QovaBank bank;
        bank.LoadImage(image, "bad.bnk", nullptr, nullptr);
      },
      testing::ExitedWithCode(1), testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    PoolAndBody, QovaBankFatalDeathTest,
    testing::Values(FatalCase{true, "[QovaBank::OpenBank] Decompression Error: "},
                    FatalCase{false, "[QovaBank::LoadAccount] Decompression Error: "}));

}  // namespace
