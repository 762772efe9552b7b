#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "update/localfiles/nyraknowndigests.h"
#include "update/md5context.h"

// The MD5 digest of a stream of bytes, made on a thread of its own while the
// caller goes on: a transfer receives and writes its next piece while the
// last one is digested, so the file's check after the transfer need not read
// it again. The thread starts with the first bytes; when it cannot, the
// bytes are digested in the caller's thread instead. At most kSlots pieces
// wait to be digested; add() waits while all slots are taken.
class NyraBackgroundDigest {
 public:
  static constexpr size_t kSlotSize = 64 * 1024;
  static constexpr int kSlots = 8;

  NyraBackgroundDigest() = default;
  ~NyraBackgroundDigest() { abandon(); }
  NyraBackgroundDigest(const NyraBackgroundDigest&) = delete;
  NyraBackgroundDigest& operator=(const NyraBackgroundDigest&) = delete;

  void add(const void* bytes, size_t count);
  // The digest of every byte added since the last finish() or abandon();
  // none when memory ran out on the way.
  std::optional<Md5Context::Digest> finish();
  // Forgets what was added and ends the thread.
  void abandon();
  // Ends the digest of a transfer's file: remembered for the file (its
  // identity taken after the last write) when the transfer is done,
  // forgotten otherwise.
  void finishTransfer(bool done, const std::optional<NyraKnownDigests::Identity>& file);

 private:
  bool start();
  void digestSlots();
  // Ends the thread once it has digested every waiting slot.
  void stopThread();

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::unique_ptr<uint8_t[]> m_slots;
  size_t m_sizes[kSlots] = {};
  int m_head = 0;   // the next slot to fill
  int m_count = 0;  // slots filled and not yet digested
  bool m_ending = false;
  bool m_dropping = false;
  bool m_failed = false;
  bool m_inline = false;  // no thread could be had: digest in add()
  Md5Context m_md5;
  std::thread m_thread;
};
