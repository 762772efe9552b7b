#pragma once
// Package signatures: ElGamal signatures over a 24-byte digest of the signed bytes.
//
// Key files are DER: public SEQUENCE { INTEGER p, q, g, y }, private
// SEQUENCE { INTEGER p, q, g, y, x }. A signature is r then s, each big-endian in
// the byte length of q. Every call names the key file it uses, or takes a key
// loaded from one; no key is built in. A caller that needs the signature length
// and a check loads the key once (ElGamalKey::Read) and passes that key to both,
// so the file cannot change between the two.
//
// Paths are native file-system paths, handed to the C runtime as they stand.
// Nothing here throws: every failure (missing or malformed key, short buffer, a
// signature that does not verify) gives false or 0.
#include <cstddef>
#include <cstdint>

#include "gamefs/checksum.h"

struct ElGamalKey;

// Digest of a memory block, six 32-bit fields, all arithmetic wrapping.
struct SignatureDigest {
  uint32_t length = 0;        // n
  uint32_t byteChecksum = 0;  // Checksum::Compute of all n bytes
  uint32_t wordSum = 0;       // sum of the n/4 little-endian words
  uint32_t wordXor = 0;       // xor of those words
  uint32_t indexSum = 0;      // sum of (w ^ j), j counting down to 0 at the last word
  uint32_t indexXor = 0;      // xor of (w + j)

  static constexpr size_t kByteSize = 24;
  // The 24 bytes that get signed: the six fields little-endian.
  void ToBytes(uint8_t out[kByteSize]) const;
};

class PackageSignature {
 public:
  static void MakeDigest(const void* data, size_t length, SignatureDigest& out);

  // Signature length in bytes for a public or private key file: twice the byte
  // length of q. 0 when the key file cannot be read.
  static uint32_t GetLength(const char* keyFile);
  static uint32_t GetLength(const ElGamalKey& key);

  // Signs the digest of the data into exactly GetLength(privateKey) bytes.
  static bool Sign(const void* data, size_t length, uint8_t* signature, size_t signatureLength,
                   const char* privateKeyFile);
  static bool Sign(const void* data, size_t length, uint8_t* signature, size_t signatureLength,
                   const ElGamalKey& privateKey);
  // True when the signature is valid for the data's digest under the public key.
  static bool Verify(const void* data, size_t length, const uint8_t* signature,
                     size_t signatureLength, const char* publicKeyFile);
  static bool Verify(const void* data, size_t length, const uint8_t* signature,
                     size_t signatureLength, const ElGamalKey& publicKey);

  // Signs a file's fingerprint and writes the raw signature to a new file.
  static bool SignFile(const char* path, const char* signaturePath, const char* privateKeyFile);
  // Reads GetLength bytes from the signature file and checks them against the
  // file's fingerprint.
  static bool VerifyFile(const char* path, const char* signaturePath, const char* publicKeyFile);

  // Makes a new key pair whose p has the given number of bits and writes both key
  // files; the private one is created with mode 0600.
  static bool GenerateKeys(const char* publicKeyFile, const char* privateKeyFile, int bits);
};
