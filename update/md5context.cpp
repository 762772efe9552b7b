/*
 * Computes the MD5 digest incrementally. update() splits input into 64-byte blocks and keeps a
 * partial block in m_buffer between calls, and transform() folds each full block into the
 * four-word state. final() appends the padding and the bit length through update() itself, so the
 * last block takes the same path, then writes the state out little-endian. The context must be
 * init()ed before update (the constructor does so), and again after final to reuse it, since final
 * leaves the counter past the padding.
 */
#include "update/md5context.h"

#include <cstring>

namespace {

// Every call here passes a shift from 4 to 23; a shift of 0 would shift right by 32, which C++
// leaves undefined.
inline uint32_t rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Reads four bytes little-endian, as the standard's words are: bytes 01 02 03 04 give 0x04030201,
// and store32 writes them back the same way.
inline uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Each step adds the round function of the other three words, one message word and one constant to
// a, rotates the sum, and adds b; here the function takes the bits of c where b is 1 and those of
// d where b is 0.
inline void stepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + (d ^ (b & (c ^ d))) + x + t, s);
}
inline void stepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + (c ^ (d & (b ^ c))) + x + t, s);
}
inline void stepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + (b ^ c ^ d) + x + t, s);
}
inline void stepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + (c ^ (b | ~d)) + x + t, s);
}

}  // namespace

void Md5Context::init() {
  m_state[0] = 0x67452301;
  m_state[1] = 0xefcdab89;
  m_state[2] = 0x98badcfe;
  m_state[3] = 0x10325476;
  m_bytes = 0;
}

// The 64 steps each update one word, with the argument roles rotating by one per step, and the
// block's result is added to the previous state rather than replacing it.
void Md5Context::transform(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load32(block + 4 * i);
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

  stepF(a, b, c, d, x[0], 0xd76aa478, 7);
  stepF(d, a, b, c, x[1], 0xe8c7b756, 12);
  stepF(c, d, a, b, x[2], 0x242070db, 17);
  stepF(b, c, d, a, x[3], 0xc1bdceee, 22);
  stepF(a, b, c, d, x[4], 0xf57c0faf, 7);
  stepF(d, a, b, c, x[5], 0x4787c62a, 12);
  stepF(c, d, a, b, x[6], 0xa8304613, 17);
  stepF(b, c, d, a, x[7], 0xfd469501, 22);
  stepF(a, b, c, d, x[8], 0x698098d8, 7);
  stepF(d, a, b, c, x[9], 0x8b44f7af, 12);
  stepF(c, d, a, b, x[10], 0xffff5bb1, 17);
  stepF(b, c, d, a, x[11], 0x895cd7be, 22);
  stepF(a, b, c, d, x[12], 0x6b901122, 7);
  stepF(d, a, b, c, x[13], 0xfd987193, 12);
  stepF(c, d, a, b, x[14], 0xa679438e, 17);
  stepF(b, c, d, a, x[15], 0x49b40821, 22);

  stepG(a, b, c, d, x[1], 0xf61e2562, 5);
  stepG(d, a, b, c, x[6], 0xc040b340, 9);
  stepG(c, d, a, b, x[11], 0x265e5a51, 14);
  stepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  stepG(a, b, c, d, x[5], 0xd62f105d, 5);
  stepG(d, a, b, c, x[10], 0x02441453, 9);
  stepG(c, d, a, b, x[15], 0xd8a1e681, 14);
  stepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  stepG(a, b, c, d, x[9], 0x21e1cde6, 5);
  stepG(d, a, b, c, x[14], 0xc33707d6, 9);
  stepG(c, d, a, b, x[3], 0xf4d50d87, 14);
  stepG(b, c, d, a, x[8], 0x455a14ed, 20);
  stepG(a, b, c, d, x[13], 0xa9e3e905, 5);
  stepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
  stepG(c, d, a, b, x[7], 0x676f02d9, 14);
  stepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

  stepH(a, b, c, d, x[5], 0xfffa3942, 4);
  stepH(d, a, b, c, x[8], 0x8771f681, 11);
  stepH(c, d, a, b, x[11], 0x6d9d6122, 16);
  stepH(b, c, d, a, x[14], 0xfde5380c, 23);
  stepH(a, b, c, d, x[1], 0xa4beea44, 4);
  stepH(d, a, b, c, x[4], 0x4bdecfa9, 11);
  stepH(c, d, a, b, x[7], 0xf6bb4b60, 16);
  stepH(b, c, d, a, x[10], 0xbebfbc70, 23);
  stepH(a, b, c, d, x[13], 0x289b7ec6, 4);
  stepH(d, a, b, c, x[0], 0xeaa127fa, 11);
  stepH(c, d, a, b, x[3], 0xd4ef3085, 16);
  stepH(b, c, d, a, x[6], 0x04881d05, 23);
  stepH(a, b, c, d, x[9], 0xd9d4d039, 4);
  stepH(d, a, b, c, x[12], 0xe6db99e5, 11);
  stepH(c, d, a, b, x[15], 0x1fa27cf8, 16);
  stepH(b, c, d, a, x[2], 0xc4ac5665, 23);

  stepI(a, b, c, d, x[0], 0xf4292244, 6);
  stepI(d, a, b, c, x[7], 0x432aff97, 10);
  stepI(c, d, a, b, x[14], 0xab9423a7, 15);
  stepI(b, c, d, a, x[5], 0xfc93a039, 21);
  stepI(a, b, c, d, x[12], 0x655b59c3, 6);
  stepI(d, a, b, c, x[3], 0x8f0ccc92, 10);
  stepI(c, d, a, b, x[10], 0xffeff47d, 15);
  stepI(b, c, d, a, x[1], 0x85845dd1, 21);
  stepI(a, b, c, d, x[8], 0x6fa87e4f, 6);
  stepI(d, a, b, c, x[15], 0xfe2ce6e0, 10);
  stepI(c, d, a, b, x[6], 0xa3014314, 15);
  stepI(b, c, d, a, x[13], 0x4e0811a1, 21);
  stepI(a, b, c, d, x[4], 0xf7537e82, 6);
  stepI(d, a, b, c, x[11], 0xbd3af235, 10);
  stepI(c, d, a, b, x[2], 0x2ad7d2bb, 15);
  stepI(b, c, d, a, x[9], 0xeb86d391, 21);

  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void Md5Context::update(const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // used is how many bytes of an unfinished block wait in m_buffer, and the total is raised before
  // they are processed; for example, 60 buffered and 10 new bytes take 4 to fill the block,
  // transform it, and leave 6 to buffer below.
  size_t used = size_t(m_bytes % 64);
  m_bytes += length;
  if (used) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(m_buffer + used, in, take);
    in += take;
    length -= take;
    // Input too short to fill the block stays buffered for the next call.
    if (used + take < 64) return;
    transform(m_buffer);
  }
  for (; length >= 64; in += 64, length -= 64) transform(in);
  if (length) std::memcpy(m_buffer, in, length);
}

Md5Context::Digest Md5Context::final() {
  // The bit count is taken before the padding raises m_bytes. The padding is 0x80 then zeros up to
  // byte 56 of a block: 50 buffered bytes get 6, and 60 get 60 (running into the next block), so
  // the 8-byte length always ends a block and update transforms it.
  const uint64_t bits = m_bytes * 8;
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = size_t(m_bytes % 64);
  update(kPadding, used < 56 ? 56 - used : 120 - used);
  uint8_t length[8];
  store32(length, uint32_t(bits));
  store32(length + 4, uint32_t(bits >> 32));
  update(length, sizeof length);
  Digest digest;
  for (int i = 0; i < 4; ++i) store32(digest.data() + 4 * i, m_state[i]);
  return digest;
}

void Md5Context::toText(const Digest& digest, char* text) {
  static const char kHex[] = "0123456789abcdef";
  // Each byte gives its high nibble, then its low one: 0x3a writes "3a".
  for (size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  text[kTextLength] = '\0';
}
