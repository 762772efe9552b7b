#include "gamefs/refstring.h"

#include "support/heap.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The shared empty string lives in a static block laid out like a heap block: a
// count of 1 (which nothing changes) followed by an empty text.
struct alignas(int32_t) EmptyBlock {
  int32_t count = 1;
  char text[4] = {};
};
EmptyBlock theEmptyBlock;

int32_t* countOf(char* text) {
  return reinterpret_cast<int32_t*>(text - sizeof(int32_t));
}

}  // namespace

char* RefString::sharedEmpty() {
  return theEmptyBlock.text;
}

char* RefString::newBlock(size_t length) {
  // Count, characters and terminator; no spare capacity, so growth always makes a
  // new block.
  void* block = Vendrak_MallocTagged("RefString", sizeof(int32_t) + length + 1);
  if (!block) return nullptr;
  *static_cast<int32_t*>(block) = 1;
  char* text = static_cast<char*>(block) + sizeof(int32_t);
  text[length] = '\0';
  return text;
}

RefString::RefString() : m_text(sharedEmpty()) {}

RefString::RefString(const char* text) : m_text(sharedEmpty()) {
  if (!text || !*text) return;
  const size_t length = std::strlen(text);
  if (char* block = newBlock(length)) {
    std::memcpy(block, text, length);
    m_text = block;
  }
}

RefString::RefString(const char* chars, int length) : m_text(sharedEmpty()) {
  if (!chars || length < 0) return;
  if (char* block = newBlock(size_t(length))) {
    std::strncpy(block, chars, size_t(length));
    m_text = block;
  }
}

RefString::RefString(const RefString& other) : m_text(other.m_text) {
  addRef();
}

RefString& RefString::operator=(const RefString& other) {
  char* const text = other.m_text;
  other.addRef();  // first, so self-assignment never frees the block
  release();
  m_text = text;
  return *this;
}

RefString& RefString::operator=(const char* text) {
  RefString copy(text);  // copied before the old block goes, so text may point into it
  return *this = copy;
}

RefString::~RefString() {
  release();
}

void RefString::addRef() const {
  if (m_text != theEmptyBlock.text)
    std::atomic_ref<int32_t>(*countOf(m_text)).fetch_add(1, std::memory_order_relaxed);
}

void RefString::release() {
  if (m_text == theEmptyBlock.text) return;
  if (std::atomic_ref<int32_t>(*countOf(m_text)).fetch_sub(1, std::memory_order_acq_rel) == 1)
    Vendrak_Free(countOf(m_text));
  m_text = sharedEmpty();
}

size_t RefString::GetLength() const {
  return std::strlen(m_text);
}

void RefString::Append(const RefString& other) {
  if (other.IsEmpty()) return;
  const size_t mine = GetLength();
  const size_t theirs = other.GetLength();
  char* block = newBlock(mine + theirs);
  if (!block) return;
  std::memcpy(block, m_text, mine);
  std::memcpy(block + mine, other.m_text, theirs);
  release();
  m_text = block;
}

bool RefString::makePrivate() {
  if (m_text == theEmptyBlock.text) return false;  // nothing to change in place
  if (std::atomic_ref<int32_t>(*countOf(m_text)).load(std::memory_order_acquire) == 1) return true;
  RefString copy(m_text);
  if (copy.m_text == theEmptyBlock.text)
    return false;  // out of memory: keep the shared text as it is
  *this = copy;
  return true;
}

void RefString::MakeLower() {
  if (!makePrivate()) return;
  for (char* c = m_text; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}

void RefString::MakeUpper() {
  if (!makePrivate()) return;
  for (char* c = m_text; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

RefString RefString::Mid(int start, int end) const {
  const int length = int(GetLength());
  if (start < 0) start = 0;
  if (end > length) end = length;
  if (start >= end) return RefString();
  return RefString(m_text + start, end - start);
}
