/*
 * Signs and verifies bytes with an ElGamal-style scheme over the key's order-q subgroup. A memory
 * block is reduced to a 24-byte SignatureDigest and a file to a 12-byte FileFingerprint. Either
 * message is read as an integer m, and the signature is r then s, each as long as q in bytes. The
 * key-file overloads read the key and pass it to the key overloads. signBytes and verifyBytes
 * check the length and the key before any arithmetic and turn Crypto++ exceptions into false.
 */
#include "gamefs/packagesignature.h"

#include "gamefs/elgamalkey.h"

#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>

#include <cstdio>
#include <cstring>
#include <vector>

using CryptoPP::Integer;

namespace {

uint32_t getLe32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// The signed value m: the message bytes read as one big-endian integer.
Integer messageValue(const uint8_t* bytes, size_t length) {
  // As an integer, the 24-byte digest can exceed q. It enters only through the mod q in r, so
  // nothing is truncated here.
  return Integer(bytes, length, Integer::UNSIGNED, CryptoPP::BIG_ENDIAN_ORDER);
}

// r = ((g^k mod p) + m) mod q with a fresh secret k, s = (k - x r) mod q.
bool signMessage(const ElGamalKey& key, const uint8_t* message, size_t messageLength,
                 uint8_t* signature) {
  CryptoPP::AutoSeededRandomPool random;
  const Integer m = messageValue(message, messageLength);
  Integer k, r;
  do {
    // k lies in [1, q - 1]. The verifier rejects r = 0, so a k that gives it is redrawn.
    k.Randomize(random, Integer::One(), key.q - Integer::One());
    r = (a_exp_b_mod_c(key.g, k, key.p) + m) % key.q;
  } while (r.IsZero());
  const Integer s = (k - key.x * r) % key.q;  // % gives a non-negative result
  // r and s are both below q, so each fits in q.ByteCount() bytes; Encode pads it with leading
  // zeros.
  const size_t half = key.q.ByteCount();
  r.Encode(signature, half);
  s.Encode(signature + half, half);
  return true;
}

// 0 < r < q, 0 <= s < q and r = ((g^s y^r mod p) + m) mod q.
bool verifyMessage(const ElGamalKey& key, const uint8_t* message, size_t messageLength,
                   const uint8_t* signature) {
  const size_t half = key.q.ByteCount();
  // r and s are read as unsigned big-endian, the form that Encode wrote.
  const Integer r(signature, half);
  const Integer s(signature + half, half);
  if (r.IsZero() || r >= key.q || s >= key.q) return false;
  const Integer m = messageValue(message, messageLength);
  // Since y = g^x and g^q = 1, g^s y^r = g^(s + x r) mod p. Because s + x r ≡ k mod q, this equals
  // g^k, so a signature from signMessage gives v = r.
  const Integer gs = a_exp_b_mod_c(key.g, s, key.p);
  const Integer yr = a_exp_b_mod_c(key.y, r, key.p);
  const Integer v = (a_times_b_mod_c(gs, yr, key.p) + m) % key.q;
  return v == r;
}

bool signBytes(const uint8_t* message, size_t messageLength, uint8_t* signature,
               size_t signatureLength, const ElGamalKey& key) {
  if (!signature) return false;
  try {
    // IsValid also checks that y = g^x, so a key whose halves disagree never signs.
    if (!key.isPrivate || signatureLength != key.SignatureLength() || !key.IsValid()) return false;
    return signMessage(key, message, messageLength, signature);
  } catch (...) {
    return false;
  }
}

bool verifyBytes(const uint8_t* message, size_t messageLength, const uint8_t* signature,
                 size_t signatureLength, const ElGamalKey& key) {
  if (!signature) return false;
  try {
    // The length check comes before any big-number work on the key.
    if (signatureLength != key.SignatureLength() || !key.IsValid()) return false;
    return verifyMessage(key, message, messageLength, signature);
  } catch (...) {
    return false;
  }
}

// The 24 signed bytes for a memory block; false for a null block with a length.
bool digestMessage(const void* data, size_t length,
                   uint8_t (&message)[SignatureDigest::kByteSize]) {
  // A null block with zero length is digested as an empty block.
  if (!data && length != 0) return false;
  SignatureDigest digest;
  PackageSignature::MakeDigest(data, length, digest);
  digest.ToBytes(message);
  return true;
}

// The 12 signed bytes of a file's fingerprint; false when the file cannot be read.
bool fingerprintMessage(const char* path, uint8_t (&message)[FileFingerprint::kByteSize]) {
  FileFingerprint fingerprint;
  if (!Checksum::Fingerprint(path, fingerprint)) return false;
  fingerprint.ToBytes(message);
  return true;
}

}  // namespace

void SignatureDigest::ToBytes(uint8_t out[kByteSize]) const {
  StoreLe32(out, length);
  StoreLe32(out + 4, byteChecksum);
  StoreLe32(out + 8, wordSum);
  StoreLe32(out + 12, wordXor);
  StoreLe32(out + 16, indexSum);
  StoreLe32(out + 20, indexXor);
}

void PackageSignature::MakeDigest(const void* data, size_t length, SignatureDigest& out) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // out is reset first because the loop accumulates into it. length is stored modulo 2^32.
  out = SignatureDigest();
  out.length = uint32_t(length);
  out.byteChecksum = Checksum::Compute(data, length);
  // Only whole words feed the four word fields. For 10 bytes, words = 2: the first word gets j = 1
  // and the second j = 0, and the last two bytes count only in length and byteChecksum.
  const size_t words = length / 4;
  for (size_t i = 0; i < words; ++i) {
    const uint32_t w = getLe32(bytes + 4 * i);
    const uint32_t j = uint32_t(words - 1 - i);
    out.wordSum += w;
    out.wordXor ^= w;
    out.indexSum += w ^ j;
    out.indexXor ^= w + j;
  }
}

uint32_t PackageSignature::GetLength(const char* keyFile) {
  ElGamalKey key;
  return ElGamalKey::Read(keyFile, key) ? GetLength(key) : 0;
}

uint32_t PackageSignature::GetLength(const ElGamalKey& key) {
  return uint32_t(key.SignatureLength());
}

bool PackageSignature::Sign(const void* data, size_t length, uint8_t* signature,
                            size_t signatureLength, const char* privateKeyFile) {
  ElGamalKey key;
  return ElGamalKey::Read(privateKeyFile, key) &&
         Sign(data, length, signature, signatureLength, key);
}

bool PackageSignature::Sign(const void* data, size_t length, uint8_t* signature,
                            size_t signatureLength, const ElGamalKey& privateKey) {
  uint8_t message[SignatureDigest::kByteSize];
  return digestMessage(data, length, message) &&
         signBytes(message, sizeof message, signature, signatureLength, privateKey);
}

bool PackageSignature::Verify(const void* data, size_t length, const uint8_t* signature,
                              size_t signatureLength, const char* publicKeyFile) {
  ElGamalKey key;
  return ElGamalKey::Read(publicKeyFile, key) &&
         Verify(data, length, signature, signatureLength, key);
}

bool PackageSignature::Verify(const void* data, size_t length, const uint8_t* signature,
                              size_t signatureLength, const ElGamalKey& publicKey) {
  uint8_t message[SignatureDigest::kByteSize];
  return digestMessage(data, length, message) &&
         verifyBytes(message, sizeof message, signature, signatureLength, publicKey);
}

bool PackageSignature::SignFile(const char* path, const char* signaturePath,
                                const char* privateKeyFile) {
  uint8_t message[FileFingerprint::kByteSize];
  ElGamalKey key;
  // The key and the fingerprint are read before the signature file is opened, so a failed read
  // creates no output file.
  if (!signaturePath || !ElGamalKey::Read(privateKeyFile, key) ||
      !fingerprintMessage(path, message))
    return false;
  const uint32_t length = GetLength(key);
  std::vector<uint8_t> signature(length);
  if (!signBytes(message, sizeof message, signature.data(), length, key)) return false;
  std::FILE* out = std::fopen(signaturePath, "wb");
  if (!out) return false;
  bool ok = std::fwrite(signature.data(), 1, length, out) == length;
  ok = std::fclose(out) == 0 && ok;
  // After a short write or a failed close, the partial signature file is removed.
  if (!ok) std::remove(signaturePath);
  return ok;
}

bool PackageSignature::VerifyFile(const char* path, const char* signaturePath,
                                  const char* publicKeyFile) {
  uint8_t message[FileFingerprint::kByteSize];
  ElGamalKey key;
  if (!signaturePath || !ElGamalKey::Read(publicKeyFile, key) || !fingerprintMessage(path, message))
    return false;
  const uint32_t length = GetLength(key);
  std::vector<uint8_t> signature(length);
  std::FILE* in = std::fopen(signaturePath, "rb");
  if (!in) return false;
  // Exactly length bytes are read. A shorter file fails, and any bytes beyond length are ignored.
  const bool complete = std::fread(signature.data(), 1, length, in) == length;
  std::fclose(in);
  if (!complete) return false;
  return verifyBytes(message, sizeof message, signature.data(), length, key);
}

bool PackageSignature::GenerateKeys(const char* publicKeyFile, const char* privateKeyFile,
                                    int bits) {
  if (bits < 1 || !publicKeyFile || !privateKeyFile) return false;
  try {
    CryptoPP::AutoSeededRandomPool random;
    // qbits is twice Crypto++'s work-factor estimate for a bits-bit modulus. The check below
    // requires p to be at least two bits longer than q.
    const unsigned qbits = 2 * CryptoPP::DiscreteLogWorkFactor(unsigned(bits));
    // Below a handful of bits no subgroup exists and the prime search would
    // never end.
    if (qbits < 2 || qbits + 1 >= unsigned(bits)) return false;
    // Delta 1 asks for a prime p with q dividing p - 1 and a generator g of the order-q subgroup.
    // IsValid below checks the result again.
    CryptoPP::PrimeAndGenerator group(1, random, unsigned(bits), qbits);
    ElGamalKey key;
    key.p = group.Prime();
    key.q = group.SubPrime();
    key.g = group.Generator();
    key.x.Randomize(random, Integer::One(), key.q - Integer::One());
    key.y = a_exp_b_mod_c(key.g, key.x, key.p);
    key.isPrivate = true;
    if (!key.IsValid()) return false;
    // The private form is written first with owner-only permissions. Clearing isPrivate then makes
    // Write emit only p, q, g and y for the public file.
    if (!key.Write(privateKeyFile, 0600)) return false;
    key.isPrivate = false;
    return key.Write(publicKeyFile, 0644);
  } catch (...) {
    return false;
  }
}
