/*
 * Hashes a byte stream with MD5 on a worker thread, passing the bytes through a ring of kSlots
 * buffers of kSlotSize bytes each. add() fills the slot at m_head, and digestSlots() empties slots
 * from its own tail in the same order, so the digest follows the order the bytes were added.
 * m_head, m_count, m_sizes and the two end flags are shared under m_lock, and m_changed wakes
 * whichever side is waiting. The worker uses m_md5 outside the lock, so finish() and abandon()
 * join the thread before they read or reset it.
 */
#include "update/transfer/nyrabackgrounddigest.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

bool NyraBackgroundDigest::start() {
  // A running thread or the inline fallback means this stream has already started, so every add()
  // after the first does nothing here.
  if (m_thread.joinable() || m_inline) return true;
  // The slot buffer is kept across finish() and abandon(), so it is allocated only once; if that
  // fails, m_failed makes finish() return none.
  if (!m_slots) m_slots.reset(new (std::nothrow) uint8_t[kSlotSize * kSlots]);
  if (!m_slots) {
    m_failed = true;
    return false;
  }
  m_head = 0;
  m_count = 0;
  m_ending = false;
  m_dropping = false;
  try {
    m_thread = std::thread([this] { digestSlots(); });
  } catch (const std::system_error&) {
    // When no thread can be created, add() hashes each piece itself from here on.
    m_inline = true;
  }
  return true;
}

void NyraBackgroundDigest::add(const void* bytes, size_t count) {
  if (m_failed || count == 0 || !start()) return;
  if (m_inline) {
    m_md5.update(bytes, count);
    return;
  }
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    std::unique_lock guard(m_lock);
    // Waits while all eight slots are full; the worker frees them one by one.
    m_changed.wait(guard, [this] { return m_count < kSlots; });
    const int slot = m_head;
    guard.unlock();
    // The slot is the caller's until it is counted as filled.
    const size_t piece = std::min(count, kSlotSize);
    std::memcpy(&m_slots[size_t(slot) * kSlotSize], from, piece);
    guard.lock();
    m_sizes[slot] = piece;
    m_head = (m_head + 1) % kSlots;
    ++m_count;
    m_changed.notify_all();
    from += piece;
    count -= piece;
  }
}

void NyraBackgroundDigest::digestSlots() {
  int tail = 0;
  for (;;) {
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_count > 0 || m_ending; });
    // When ending, the worker exits only once m_count reaches zero, so stopThread() lets every
    // waiting slot be hashed first; m_dropping makes the worker exit at once and leaves the rest.
    if (m_count == 0 || m_dropping) return;
    const size_t size = m_sizes[tail];
    guard.unlock();
    m_md5.update(&m_slots[size_t(tail) * kSlotSize], size);
    guard.lock();
    tail = (tail + 1) % kSlots;
    --m_count;
    m_changed.notify_all();
  }
}

void NyraBackgroundDigest::stopThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard guard(m_lock);
    m_ending = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

std::optional<Md5Context::Digest> NyraBackgroundDigest::finish() {
  stopThread();
  const bool failed = m_failed;
  m_failed = false;
  m_inline = false;
  // final() and then init(), so the next transfer starts from a fresh context even when this one
  // failed.
  const Md5Context::Digest digest = m_md5.final();
  m_md5.init();
  if (failed) return std::nullopt;
  return digest;
}

void NyraBackgroundDigest::finishTransfer(bool done,
                                          const std::optional<NyraKnownDigests::Identity>& file) {
  if (!done || !file) {
    abandon();
    return;
  }
  if (const std::optional<Md5Context::Digest> digest = finish())
    NyraKnownDigests::remember(*file, *digest);
}

void NyraBackgroundDigest::abandon() {
  {
    std::lock_guard guard(m_lock);
    m_dropping = true;  // what waits is not digested
  }
  stopThread();
  m_failed = false;
  m_inline = false;
  m_md5.init();
}
