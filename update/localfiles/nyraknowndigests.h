#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "update/md5context.h"

// Digests of the files the transfers of this process wrote, by the file's
// identity (device, inode, size, modification and status-change time). A
// check of such a file while its identity is unchanged takes the digest the
// transfer made of the very bytes it wrote instead of reading the file again.
// The modification time alone is no proof that the bytes stayed: it can be
// put back (touch -r, cp -p), but any such change, a rename too, moves the
// status-change time on. A write within one tick of the file-system clock may
// leave both times as they were, so what is known lasts one run at most (each
// run starts by forgetting all), and outside code that may write files in
// place (the patch library) runs only after forgetAll().
namespace NyraKnownDigests {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;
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
