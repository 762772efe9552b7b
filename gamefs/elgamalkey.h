#pragma once
// ElGamal signature keys and their DER key files, for PackageSignature.
// Crypto++ 8.7 has no ElGamal signature scheme, so the key is held as plain integers
// and the arithmetic lives in packagesignature.cpp.
#include <cryptopp/integer.h>

struct ElGamalKey {
  CryptoPP::Integer p, q, g, y;
  CryptoPP::Integer x;  // zero for a public key
  bool isPrivate = false;

  // Signature bytes for this key: r and s, each as long as q.
  size_t SignatureLength() const { return 2 * q.ByteCount(); }
  // Group checks: q divides p - 1, g generates the order-q subgroup, y lies in it,
  // and for a private key 0 < x < q with y = g^x.
  bool IsValid() const;

  // Reads a public or private key file; false (never an exception) when the file
  // is missing, not DER or not a key.
  static bool Read(const char* path, ElGamalKey& out);
  // Writes the public form, or the private form when isPrivate, to a new file with
  // the given permission bits. A partial file is removed.
  bool Write(const char* path, unsigned mode) const;
};
