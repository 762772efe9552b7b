/*
 * Tests archive signing. Sign writes a signature of PackageSignature::GetLength bytes after the
 * archive's signed part, and openBundle with a public key file reports the result through
 * IsVerified. ReadSignedPart gives the signed bytes: header bytes 8 to 27 followed by the stored
 * directory. GetChecksum is the Checksum over those bytes, so it survives signing. Each test packs
 * its own sample tree through SignedArchive. The tests pin down resigning in place, changing key
 * sizes, tampering, failures that leave the file unchanged, and the key file being read only once.
 */
#include "gamefs/checksum.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tests/qovatestfiles.h"
#include "testsupport/opencounter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace gamefstest;

namespace {

const std::string kPublicKey = fixture("package.pub");
const std::string kPrivateKey = fixture("package.key");

// Owns a temporary folder and packs the sample tree into signed.qva, which Pack reports with 1.
// The archive starts unsigned.
struct SignedArchive {
  TempFolder folder;
  std::string archive = folder / "signed.qva";

  SignedArchive() {
    makeSampleTree(folder / "tree");
    EXPECT_EQ(
        QovaFileSystem::Pack((folder / "tree").c_str(), archive.c_str(), nullptr, 2, 0, nullptr),
        1);
  }
};

}  // namespace

TEST(QovaSign, SigningGrowsOnceThenOverwritesInPlace) {
  SignedArchive a;
  // Taken before signing, this is the base every later size is measured from.
  const auto unsignedSize = std::filesystem::file_size(a.archive);
  auto plain = openBundle(a.archive, false, kPublicKey.c_str());
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->IsVerified());
  const uint32_t checksum = plain->GetChecksum();

  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  const uint32_t length = PackageSignature::GetLength(kPublicKey.c_str());
  EXPECT_EQ(std::filesystem::file_size(a.archive), unsignedSize + length);
  auto signedBundle = openBundle(a.archive, false, kPublicKey.c_str());
  ASSERT_TRUE(signedBundle);
  EXPECT_TRUE(signedBundle->IsVerified());
  // The signature is outside the signed part: the checksum stays.
  EXPECT_EQ(signedBundle->GetChecksum(), checksum);
  std::vector<uint8_t> read;
  // Entry data must still read after the signature is added.
  EXPECT_TRUE(readEntry(*signedBundle, "maps\\level1.tdf", read));

  // A second signature overwrites the first, so the size stays at unsignedSize + length.
  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  EXPECT_EQ(std::filesystem::file_size(a.archive), unsignedSize + length);
  EXPECT_TRUE(openBundle(a.archive, false, kPublicKey.c_str())->IsVerified());
  // Without a key nothing is checked.
  EXPECT_FALSE(openBundle(a.archive)->IsVerified());
}

// Signing and opening with a check read the key file once each.
TEST(QovaSign, SigningAndCheckingReadTheKeyFileOnce) {
  SignedArchive a;
  // The keys are copied into the temporary folder so that OpenCounter can watch those exact paths.
  const std::string pub = a.folder / "package.pub", priv = a.folder / "package.key";
  writeBytes(pub, readBytes(kPublicKey));
  writeBytes(priv, readBytes(kPrivateKey));
  testsupport::OpenCounter privateOpens(priv), publicOpens(pub);
  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), priv.c_str()));
  EXPECT_EQ(privateOpens.take(), 1);
  auto bundle = openBundle(a.archive, false, pub.c_str());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->IsVerified());
  EXPECT_EQ(publicOpens.take(), 1);
}

TEST(QovaSign, AKeyOfAnotherSizeMovesTheTrailer) {
  SignedArchive a;
  const auto unsignedSize = std::filesystem::file_size(a.archive);
  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  const std::string pub = a.folder / "big.pub", priv = a.folder / "big.key";
  // A 2048-bit pair whose signature length differs from the fixture key's, as the check below
  // requires.
  ASSERT_TRUE(PackageSignature::GenerateKeys(pub.c_str(), priv.c_str(), 2048));
  const uint32_t bigLength = PackageSignature::GetLength(pub.c_str());
  ASSERT_NE(bigLength, PackageSignature::GetLength(kPublicKey.c_str()));

  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), priv.c_str()));
  // The larger signature replaces the old one and is not added after it.
  EXPECT_EQ(std::filesystem::file_size(a.archive), unsignedSize + bigLength);
  auto bundle = openBundle(a.archive, false, pub.c_str());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->IsVerified());
  // The fixture public key no longer verifies the newly signed archive.
  EXPECT_FALSE(openBundle(a.archive, false, kPublicKey.c_str())->IsVerified());

  // And back to the shorter key: the file shrinks again.
  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  EXPECT_EQ(std::filesystem::file_size(a.archive),
            unsignedSize + PackageSignature::GetLength(kPublicKey.c_str()));
  EXPECT_TRUE(openBundle(a.archive, false, kPublicKey.c_str())->IsVerified());
}

TEST(QovaSign, ChangedDirectoryFailsTheCheckButStillOpens) {
  SignedArchive a;
  ASSERT_TRUE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  auto bytes = readBytes(a.archive);
  // Header bytes 8 to 27 are signed: moving the data-start field breaks the
  // signature without making the archive unreadable.
  bytes[24] ^= 1;
  writeBytes(a.archive, bytes);
  auto bundle = openBundle(a.archive, false, kPublicKey.c_str());
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->IsVerified());
}

// A missing key file, or a public key passed as the private key, must fail without writing.
TEST(QovaSign, FailuresLeaveTheArchiveUnchanged) {
  SignedArchive a;
  const auto before = readBytes(a.archive);
  EXPECT_FALSE(QovaFileSystem::Sign(a.archive.c_str(), (a.folder / "missing.key").c_str()));
  EXPECT_FALSE(QovaFileSystem::Sign(a.archive.c_str(), kPublicKey.c_str()));
  EXPECT_EQ(readBytes(a.archive), before);

  // A stored signature offset inside the tables would cut them off.
  auto pointsIntoTables = before;
  // Copies the directory offset (bytes 8 to 11) into bytes 28 to 31, making the stored signature
  // offset point at the tables.
  std::copy(before.begin() + 8, before.begin() + 12, pointsIntoTables.begin() + 28);
  writeBytes(a.archive, pointsIntoTables);
  EXPECT_FALSE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  EXPECT_EQ(readBytes(a.archive), pointsIntoTables);

  // A write that fails (here: the file may not grow) keeps the archive as it was.
  writeBytes(a.archive, before);
  {
    // The limit allows only 10 more bytes, so the signing write cannot finish. The limit is lifted
    // when this scope ends.
    FileSizeLimit limit(before.size() + 10);
    EXPECT_FALSE(QovaFileSystem::Sign(a.archive.c_str(), kPrivateKey.c_str()));
  }
  EXPECT_EQ(readBytes(a.archive), before);
  EXPECT_TRUE(openBundle(a.archive));

  writeBytes(a.folder / "junk.qva",
             bytesOf("not an archive, just some text here....................................."));
  EXPECT_FALSE(QovaFileSystem::Sign((a.folder / "junk.qva").c_str(), kPrivateKey.c_str()));
  EXPECT_FALSE(QovaFileSystem::Sign((a.folder / "missing.qva").c_str(), kPrivateKey.c_str()));
}

TEST(QovaSign, SignedPartIsHeaderFieldsAndStoredDirectory) {
  SignedArchive a;
  // The preloaded 0xEE must survive, which shows ReadSignedPart appends to part.
  std::vector<uint8_t> part{0xEE};
  ASSERT_TRUE(QovaFileSystem::ReadSignedPart(a.archive.c_str(), part));
  const auto bytes = readBytes(a.archive);
  // The directory offset and size are decoded little-endian from header bytes 8 to 11 and 12 to
  // 15.
  const uint32_t directoryAt =
      bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t(bytes[11]) << 24;
  const uint32_t directorySize =
      bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24;
  std::vector<uint8_t> expected{0xEE};
  expected.insert(expected.end(), bytes.begin() + 8, bytes.begin() + 28);
  expected.insert(expected.end(), bytes.begin() + directoryAt,
                  bytes.begin() + directoryAt + directorySize);
  EXPECT_EQ(part, expected);
  // The checksum covers exactly the signed bytes, skipping the 0xEE placeholder.
  EXPECT_EQ(openBundle(a.archive)->GetChecksum(),
            Checksum::Compute(expected.data() + 1, expected.size() - 1));
  EXPECT_FALSE(QovaFileSystem::ReadSignedPart((a.folder / "missing").c_str(), part));
}
