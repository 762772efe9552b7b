/*
 * Reads and writes ElGamal keys as a DER sequence of four integers (public) or five (private), and
 * checks their group arithmetic. Read loads a small file into memory and decodes it inside a try,
 * so any Crypto++ exception becomes false; it fills out only on success. Write encodes the key
 * first, then replaces the file through a fresh descriptor.
 */
#include "gamefs/elgamalkey.h"

#include <cryptopp/asn.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/nbtheory.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

using CryptoPP::Integer;

namespace {

// Key files are a few hundred bytes; anything far larger is not a key and would only
// cost big-number work.
constexpr long kMaxKeyFileSize = 64 * 1024;

// Appends to out and gives up once more than kMaxKeyFileSize bytes have arrived. A 70000-byte file
// fails on its seventeenth 4096-byte chunk, when the total reaches 69632.
bool readSmallFile(const char* path, std::string& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[4096];
  size_t got;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    out.append(buffer, got);
    if ((long)out.size() > kMaxKeyFileSize) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at end of file and on a read error; ferror tells the two apart.
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write cut short by a signal is retried. A zero-byte write counts as failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool ElGamalKey::IsValid() const {
  // Cheap range checks come first, so a malformed key never reaches modular exponentiation.
  if (p <= Integer::Two() || q <= Integer::One() || g <= Integer::One() || g >= p) return false;
  if (y <= Integer::Zero() || y >= p) return false;
  if (!((p - Integer::One()) % q).IsZero()) return false;
  // g^q = 1 mod p means the order of g divides q.
  if (a_exp_b_mod_c(g, q, p) != Integer::One()) return false;
  if (isPrivate) {
    if (x <= Integer::Zero() || x >= q) return false;
    if (a_exp_b_mod_c(g, x, p) != y) return false;
  }
  return true;
}

bool ElGamalKey::Read(const char* path, ElGamalKey& out) {
  if (!path) return false;
  std::string der;
  if (!readSmallFile(path, der)) return false;
  try {
    CryptoPP::StringSource source(der, true);
    CryptoPP::BERSequenceDecoder sequence(source);
    ElGamalKey key;
    key.p.BERDecode(sequence);
    key.q.BERDecode(sequence);
    key.g.BERDecode(sequence);
    key.y.BERDecode(sequence);
    // A fifth integer makes the key private. MessageEnd below throws on anything after it, and the
    // catch turns that into false.
    if (!sequence.EndReached()) {
      key.x.BERDecode(sequence);
      key.isPrivate = true;
    }
    sequence.MessageEnd();
    if (key.p.IsNegative() || key.q.IsNegative() || key.g.IsNegative() || key.y.IsNegative())
      return false;
    out = key;
    return true;
  } catch (...) {
    return false;
  }
}

bool ElGamalKey::Write(const char* path, unsigned mode) const {
  if (!path) return false;
  std::string der;
  try {
    CryptoPP::StringSink sink(der);
    CryptoPP::DERSequenceEncoder sequence(sink);
    p.DEREncode(sequence);
    q.DEREncode(sequence);
    g.DEREncode(sequence);
    y.DEREncode(sequence);
    if (isPrivate) x.DEREncode(sequence);
    sequence.MessageEnd();
  } catch (...) {
    return false;
  }
  // Start from an empty file so a replaced private key never keeps wider
  // permissions than asked for.
  ::unlink(path);
  // O_EXCL fails if the path was recreated after the unlink. fchmod then sets the mode exactly,
  // because open's mode is narrowed by the umask.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, der);
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path);
  return ok;
}
