/*
 * Checks Md5Context against known digest pairs and against the md5sum tool. Each input is fed both
 * in large chunks and in small, unaligned ones, so the digest must not depend on how update calls
 * split the bytes. Calling init must also throw away earlier input.
 */
#include "update/md5context.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace {

// The bytes go in as pieces of the chunk size, with a shorter last piece: 10 bytes with chunk 4
// arrive as 4, 4 and 2. A length of zero makes no update call before final.
std::string md5Text(const void* data, size_t length, size_t chunk) {
  Md5Context md5;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < length; done += chunk)
    md5.update(bytes + done, std::min(chunk, length - done));
  // toText writes kTextLength characters, so one extra byte holds the terminator.
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  return text;
}

TEST(Md5, Rfc1321Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : vectors) {
    EXPECT_EQ(md5Text(input, strlen(input), 64), digest) << input;
    EXPECT_EQ(md5Text(input, strlen(input), 1), digest) << input;
  }
}

TEST(Md5, InitStartsOver) {
  Md5Context md5;
  md5.update("junk", 4);
  md5.init();
  md5.update("abc", 3);
  // 32 hex digits plus a terminator.
  char text[33];
  Md5Context::toText(md5.final(), text);
  EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
}

// md5sum of the same bytes written to a file.
std::string md5sumOf(const std::vector<uint8_t>& data) {
  testsupport::TempFolder folder;
  const std::string path = folder / "data.bin";
  testsupport::writeBytes(path, data);
  // md5sum prints the digest first, so the first 32 characters of its output are the hex text.
  return testsupport::commandOutput("md5sum '" + path + "'").substr(0, 32);
}

TEST(Md5, MatchesMd5sumAroundBlockAndBufferEdges) {
  // The lengths straddle the 64-byte block: 55 is the longest input whose padding and length fit
  // in one block, and 56 spills into a second. The list also straddles 16384, the large chunk used
  // below, and includes one length just over a mebibyte.
  const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 16383, 16384, 16385, (1u << 20) + 7};
  for (size_t length : lengths) {
    std::vector<uint8_t> data(length);
    // A linear congruential generator, seeded per length, gives each length different bytes that
    // repeat on every run. Each byte takes bits 16 to 23 of the state.
    uint32_t state = 12345u + uint32_t(length);
    for (uint8_t& byte : data) {
      state = state * 1103515245u + 12345u;
      byte = uint8_t(state >> 16);
    }
    const std::string expected = md5sumOf(data);
    EXPECT_EQ(md5Text(data.data(), length, 16384), expected) << length;
    // 13 does not divide 64, so block edges fall inside the pieces.
    EXPECT_EQ(md5Text(data.data(), length, 13), expected) << length;
  }
}

}  // namespace
