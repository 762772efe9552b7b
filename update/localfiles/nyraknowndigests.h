#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "update/md5context.h"

// Digests of the files the transfers of this process wrote, by the file's
// identity (device, inode, size, modification time). A check of such a file
// while its identity is unchanged (a rename keeps it) takes the digest the
// transfer made of the very bytes it wrote instead of reading the file again.
// A write within one tick of the file-system clock may leave the modification
// time as it was, so outside code that may write files in place (the patch
// library) runs only after forgetAll().
namespace NyraKnownDigests {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const Identity&) const = default;
};

// The identity of an open file; none when it cannot be had.
std::optional<Identity> identify(int fd);
void remember(const Identity& file, const Md5Context::Digest& digest);
// The digest of the open file when a transfer wrote it and it has not
// changed since.
std::optional<Md5Context::Digest> lookup(int fd);
void forgetAll();

}  // namespace NyraKnownDigests
