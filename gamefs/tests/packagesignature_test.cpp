/*
 * Tests package signing. MakeDigest folds the data into a byte checksum plus sums and xors of its
 * little-endian 32-bit words, both plain and combined with an index that counts down to 0 at the
 * last whole word. Sign and Verify take either a key file or a loaded ElGamalKey, whose q fixes
 * the signature length. The tests check round trips and the rejection of changed data, signatures
 * and keys. They also cover key generation, file signing through the fingerprint, reading the key
 * file only once, and agreement with a separate Python checker.
 */
#include "gamefs/packagesignature.h"

#include "gamefs/elgamalkey.h"
#include "testsupport/gamefsfiles.h"
#include "testsupport/opencounter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace gamefstest;

namespace {

// These form a matching pair: signatures made with the private file verify with the public one.
const std::string kPublicKey = fixture("package.pub");
const std::string kPrivateKey = fixture("package.key");

// Sizes the buffer from the key's GetLength, because Sign accepts only that exact length.
std::vector<uint8_t> sign(const std::vector<uint8_t>& data, const std::string& key = kPrivateKey) {
  std::vector<uint8_t> signature(PackageSignature::GetLength(key.c_str()));
  EXPECT_TRUE(PackageSignature::Sign(data.data(), data.size(), signature.data(), signature.size(),
                                     key.c_str()));
  return signature;
}

bool verify(const std::vector<uint8_t>& data, const std::vector<uint8_t>& signature,
            const std::string& key = kPublicKey) {
  return PackageSignature::Verify(data.data(), data.size(), signature.data(), signature.size(),
                                  key.c_str());
}

}  // namespace

TEST(SignatureDigest, FiveBytesUseOneWordAndAllBytesInTheChecksum) {
  const std::vector<uint8_t> data{1, 2, 3, 4, 5};
  SignatureDigest digest;
  PackageSignature::MakeDigest(data.data(), data.size(), digest);
  // Bytes 1 to 4 form the only whole word, 0x04030201; the fifth byte enters only the byte
  // checksum and the length.
  EXPECT_EQ(digest.length, 5u);
  EXPECT_EQ(digest.byteChecksum, Checksum::Compute(data.data(), 5));
  EXPECT_EQ(digest.wordSum, 0x04030201u);
  EXPECT_EQ(digest.wordXor, 0x04030201u);
  EXPECT_EQ(digest.indexSum, 0x04030201u);  // j = 0
  EXPECT_EQ(digest.indexXor, 0x04030201u);
}

TEST(SignatureDigest, IndexCountsDownToZeroAtTheLastWord) {
  const std::vector<uint8_t> data{0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0x20, 0, 0, 0};
  SignatureDigest digest;
  // The word sum 0xFFFFFFFF + 0x10 + 0x20 is 0x10000002F, which wraps to 0x2F.
  PackageSignature::MakeDigest(data.data(), data.size(), digest);
  // words 0xFFFFFFFF (j=2), 0x10 (j=1), 0x20 (j=0); sums wrap at 32 bits
  EXPECT_EQ(digest.wordSum, 0x2Fu);
  EXPECT_EQ(digest.wordXor, 0xFFFFFFFFu ^ 0x10u ^ 0x20u);
  EXPECT_EQ(digest.indexSum, (0xFFFFFFFFu ^ 2u) + (0x10u ^ 1u) + 0x20u);
  EXPECT_EQ(digest.indexXor, (0xFFFFFFFFu + 2u) ^ (0x10u + 1u) ^ 0x20u);

  SignatureDigest tiny;
  // Three bytes hold no whole word, so every word term stays 0.
  PackageSignature::MakeDigest(data.data(), 3, tiny);
  EXPECT_EQ(tiny.wordSum | tiny.wordXor | tiny.indexSum | tiny.indexXor, 0u);
}

TEST(PackageSignature, LengthIsTwiceTheByteLengthOfQForBothKeyFiles) {
  ElGamalKey key;
  ASSERT_TRUE(ElGamalKey::Read(kPublicKey.c_str(), key));
  EXPECT_EQ(PackageSignature::GetLength(kPublicKey.c_str()), 2 * key.q.ByteCount());
  // Both files of one pair give the same length, while an unreadable or null path gives 0.
  EXPECT_EQ(PackageSignature::GetLength(kPrivateKey.c_str()),
            PackageSignature::GetLength(kPublicKey.c_str()));
  EXPECT_EQ(PackageSignature::GetLength("/nonexistent/key"), 0u);
  EXPECT_EQ(PackageSignature::GetLength(nullptr), 0u);
}

TEST(PackageSignature, SignedDataVerifiesAndChangesAreCaught) {
  auto data = noise(1000, 11);
  const auto signature = sign(data);
  EXPECT_TRUE(verify(data, signature));

  // Each of these fails on its own: one flipped bit in the data or in the signature, a signature
  // one byte short, a missing key file, and a zeroed signature of the right length.
  auto changedData = data;
  changedData[500] ^= 1;
  EXPECT_FALSE(verify(changedData, signature));

  auto changedSignature = signature;
  changedSignature[3] ^= 0x40;
  EXPECT_FALSE(verify(data, changedSignature));

  const std::vector<uint8_t> shortSignature(signature.begin(), signature.end() - 1);
  EXPECT_FALSE(verify(data, shortSignature));
  EXPECT_FALSE(verify(data, signature, "/nonexistent/key"));
  EXPECT_FALSE(verify(data, std::vector<uint8_t>(signature.size(), 0)));
}

TEST(PackageSignature, SignRefusesWrongBufferLengthAndPublicKeys) {
  const auto data = bytesOf("payload");
  const uint32_t length = PackageSignature::GetLength(kPrivateKey.c_str());
  std::vector<uint8_t> buffer(length + 1);
  // Sign accepts only a buffer of exactly GetLength bytes, and only with a private key file.
  EXPECT_FALSE(PackageSignature::Sign(data.data(), data.size(), buffer.data(), length + 1,
                                      kPrivateKey.c_str()));
  EXPECT_FALSE(
      PackageSignature::Sign(data.data(), data.size(), buffer.data(), length, kPublicKey.c_str()));
  EXPECT_FALSE(
      PackageSignature::Sign(data.data(), data.size(), buffer.data(), length, "/nonexistent"));
}

TEST(PackageSignature, KeysOutsideTheirGroupNeverVerify) {
  TempFolder folder;
  const auto data = bytesOf("payload");
  const auto signature = sign(data);
  ElGamalKey good;
  ASSERT_TRUE(ElGamalKey::Read(kPublicKey.c_str(), good));

  // Each altered key is written to its own file and must reject a signature that verifies under
  // the unaltered key.
  ElGamalKey badGenerator = good;
  badGenerator.g += CryptoPP::Integer::One();  // g^q is no longer 1
  ASSERT_TRUE(badGenerator.Write((folder / "g.pub").c_str(), 0644));
  EXPECT_FALSE(verify(data, signature, folder / "g.pub"));

  ElGamalKey badOrder = good;
  badOrder.q += CryptoPP::Integer::Two();  // no longer divides p - 1, same byte length
  ASSERT_TRUE(badOrder.Write((folder / "q.pub").c_str(), 0644));
  EXPECT_FALSE(verify(data, signature, folder / "q.pub"));

  writeBytes(folder / "junk.pub", bytesOf("not a key at all"));
  // A file that is not a key has no length and verifies nothing.
  EXPECT_EQ(PackageSignature::GetLength((folder / "junk.pub").c_str()), 0u);
  EXPECT_FALSE(verify(data, signature, folder / "junk.pub"));
}

TEST(PackageSignature, GeneratedKeysWorkAndThePrivateFileIsOwnerOnly) {
  TempFolder folder;
  const std::string pub = folder / "new.pub", priv = folder / "new.key";
  ASSERT_TRUE(PackageSignature::GenerateKeys(pub.c_str(), priv.c_str(), 512));
  struct stat info {};
  ASSERT_EQ(::stat(priv.c_str(), &info), 0);
  // The private key file is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto data = bytesOf("fresh keys");
  const auto signature = sign(data, priv);
  EXPECT_TRUE(verify(data, signature, pub));
  // The fixture public key belongs to another pair, so it rejects this signature.
  EXPECT_FALSE(verify(data, signature));  // a different key pair

  // Sizes from -1 to 5 are refused.
  for (int tiny : {-1, 0, 1, 2, 3, 4, 5})
    EXPECT_FALSE(PackageSignature::GenerateKeys(pub.c_str(), priv.c_str(), tiny))
        << tiny;  // and returns
  // The refused calls leave the freshly generated pair working.
  EXPECT_TRUE(PackageSignature::Verify(data.data(), data.size(), signature.data(), signature.size(),
                                       pub.c_str()));
  // A public key path inside a missing folder makes generation fail.
  EXPECT_FALSE(
      PackageSignature::GenerateKeys((folder / "no/such/dir.pub").c_str(), priv.c_str(), 512));
}

TEST(PackageSignature, SignFileAndVerifyFileUseTheFingerprint) {
  TempFolder folder;
  const std::string file = folder / "data.bin", sig = folder / "data.sig";
  writeBytes(file, noise(30000, 5));
  ASSERT_TRUE(PackageSignature::SignFile(file.c_str(), sig.c_str(), kPrivateKey.c_str()));
  // SignFile writes a signature of exactly GetLength bytes to its own file.
  EXPECT_EQ(readBytes(sig).size(), PackageSignature::GetLength(kPublicKey.c_str()));
  EXPECT_TRUE(PackageSignature::VerifyFile(file.c_str(), sig.c_str(), kPublicKey.c_str()));

  // Only the size and the first 16384 bytes count: a change beyond them still
  // verifies, a change inside does not.
  auto bytes = readBytes(file);
  bytes[20000] ^= 1;
  writeBytes(file, bytes);
  EXPECT_TRUE(PackageSignature::VerifyFile(file.c_str(), sig.c_str(), kPublicKey.c_str()));
  bytes[100] ^= 1;
  writeBytes(file, bytes);
  EXPECT_FALSE(PackageSignature::VerifyFile(file.c_str(), sig.c_str(), kPublicKey.c_str()));

  // Each of these fails: a missing data file, a missing signature file, a short signature file,
  // and signing a missing file.
  EXPECT_FALSE(
      PackageSignature::VerifyFile((folder / "missing").c_str(), sig.c_str(), kPublicKey.c_str()));
  EXPECT_FALSE(
      PackageSignature::VerifyFile(file.c_str(), (folder / "missing").c_str(), kPublicKey.c_str()));
  writeBytes(folder / "short.sig", {1, 2, 3});
  EXPECT_FALSE(PackageSignature::VerifyFile(file.c_str(), (folder / "short.sig").c_str(),
                                            kPublicKey.c_str()));
  EXPECT_FALSE(
      PackageSignature::SignFile((folder / "missing").c_str(), sig.c_str(), kPrivateKey.c_str()));
}

// Signing and checking a file read the key file once: the length and the check
// come from the same key, however the file changes meanwhile.
TEST(PackageSignature, FileCallsReadTheKeyFileOnce) {
  TempFolder folder;
  const std::string pub = folder / "package.pub", priv = folder / "package.key";
  const std::string file = folder / "data.bin", sig = folder / "data.sig";
  writeBytes(pub, readBytes(kPublicKey));
  writeBytes(priv, readBytes(kPrivateKey));
  writeBytes(file, noise(100, 6));
  // Each counter records the opens of one key file, and take() gives the opens it recorded.
  testsupport::OpenCounter privateOpens(priv), publicOpens(pub);
  ASSERT_TRUE(PackageSignature::SignFile(file.c_str(), sig.c_str(), priv.c_str()));
  EXPECT_EQ(privateOpens.take(), 1);
  ASSERT_TRUE(PackageSignature::VerifyFile(file.c_str(), sig.c_str(), pub.c_str()));
  EXPECT_EQ(publicOpens.take(), 1);

  // A loaded key keeps working after its file is gone.
  ElGamalKey key;
  ASSERT_TRUE(ElGamalKey::Read(pub.c_str(), key));
  std::filesystem::remove(pub);
  // The overload that takes a loaded key sizes the buffer here, since the public file is already
  // gone.
  std::vector<uint8_t> signature(PackageSignature::GetLength(key));
  ASSERT_TRUE(PackageSignature::Sign("abc", 3, signature.data(), signature.size(), priv.c_str()));
  EXPECT_TRUE(PackageSignature::Verify("abc", 3, signature.data(), signature.size(), key));
  EXPECT_FALSE(PackageSignature::Verify("abd", 3, signature.data(), signature.size(), key));
  // Signing needs a private key, so a loaded public key is refused, just as a public key file is.
  EXPECT_FALSE(PackageSignature::Sign("abc", 3, signature.data(), signature.size(), key));
}

TEST(PackageSignature, PythonChecksTheVerifyEquation) {
  TempFolder folder;
  const auto data = noise(777, 21);
  const auto signature = sign(data);
  writeBytes(folder / "data.bin", data);
  writeBytes(folder / "data.sig", signature);
  std::string output;
  // The peer script checks the signature with the same public key, data and signature files, and
  // reports through its exit status and output.
  const int status = runPython(
      {peerScript("verify_signature.py"), kPublicKey, folder / "data.bin", folder / "data.sig"},
      &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "valid\n");

  auto changed = data;
  changed[0] ^= 1;
  writeBytes(folder / "data.bin", changed);
  // Once one data byte changes, the script exits with status 1.
  EXPECT_EQ(runPython({peerScript("verify_signature.py"), kPublicKey, folder / "data.bin",
                       folder / "data.sig"},
                      &output),
            1);
}
