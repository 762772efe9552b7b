/*
 * Keeps the bank's accounts in memory and implements selection, typed items and byte boxes on top
 * of them. SelectAccount picks or creates the current account, and every item and box call then
 * acts on that account alone. SelectBox likewise picks or creates that account's current box,
 * which SeekBox, ReadBox and WriteBox use together with the box's own position. With no current
 * account or box these calls return 0, nullptr or the given fallback. Lookups are linear scans
 * that compare names with SameName.
 */
#include "gamefs/qovabank.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

// Lengths must match first; then each byte is compared after folding, so "Gold" matches "gOLD"
// while any byte outside A-Z matches only itself.
bool QovaBank::SameName(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

void QovaBank::Reset() {
  m_accounts.clear();
  m_current = -1;
}

// Returns 1 when the account already existed and 0 when it was created or name is null; a null
// name leaves the current account unchanged.
int32_t QovaBank::SelectAccount(const char* name) {
  if (!name) return 0;
  for (size_t i = 0; i < m_accounts.size(); ++i) {
    if (SameName(m_accounts[i].name, name)) {
      m_current = int32_t(i);
      // Reselecting an account clears its current box, so a box must be selected again before box
      // calls work.
      m_accounts[i].currentBox = -1;
      return 1;
    }
  }
  // A new account starts with no items, no boxes and no current box.
  m_accounts.emplace_back().name = name;
  m_current = int32_t(m_accounts.size() - 1);
  return 0;
}

QovaBankAccount* QovaBank::currentAccount() {
  return m_current < 0 ? nullptr : &m_accounts[size_t(m_current)];
}

const QovaBankAccount* QovaBank::currentAccount() const {
  return m_current < 0 ? nullptr : &m_accounts[size_t(m_current)];
}

QovaBankBox* QovaBank::currentBox() {
  QovaBankAccount* account = currentAccount();
  if (!account || account->currentBox < 0) return nullptr;
  return &account->boxes[size_t(account->currentBox)];
}

const QovaBankBox* QovaBank::currentBox() const {
  const QovaBankAccount* account = currentAccount();
  if (!account || account->currentBox < 0) return nullptr;
  return &account->boxes[size_t(account->currentBox)];
}

const QovaBankItem* QovaBank::findItem(const char* name) const {
  const QovaBankAccount* account = currentAccount();
  if (!account || !name) return nullptr;
  for (const QovaBankItem& item : account->items)
    if (SameName(item.name, name)) return &item;
  return nullptr;
}

QovaBankItem* QovaBank::findItem(const char* name) {
  return const_cast<QovaBankItem*>(std::as_const(*this).findItem(name));
}

QovaBankItem* QovaBank::findOrCreateItem(const char* name) {
  if (QovaBankItem* item = findItem(name)) return item;
  QovaBankAccount* account = currentAccount();
  if (!account || !name) return nullptr;
  QovaBankItem& item = account->items.emplace_back();
  item.name = name;
  return &item;
}

// Reuses an item of any type and turns it into an integer; the old text's storage is released
// since only strings use it.
int32_t QovaBank::SetInt(const char* name, int32_t value) {
  QovaBankItem* item = findOrCreateItem(name);
  if (!item) return 0;
  item->text.clear();
  item->text.shrink_to_fit();
  item->intValue = value;
  item->type = QovaBankItem::kInt;
  return 1;
}

int32_t QovaBank::SetDouble(const char* name, double value) {
  QovaBankItem* item = findOrCreateItem(name);
  if (!item) return 0;
  item->text.clear();
  item->text.shrink_to_fit();
  item->doubleValue = value;
  item->type = QovaBankItem::kDouble;
  return 1;
}

// A null text is refused before any item is created.
int32_t QovaBank::SetString(const char* name, const char* text) {
  if (!text) return 0;
  QovaBankItem* item = findOrCreateItem(name);
  if (!item) return 0;
  item->text = text;
  item->type = QovaBankItem::kString;
  return 1;
}

// An item of another type gives the fallback, so a double named "x" is not read by GetInt("x",
// ...).
int32_t QovaBank::GetInt(const char* name, int32_t fallback) const {
  const QovaBankItem* item = findItem(name);
  return item && item->type == QovaBankItem::kInt ? item->intValue : fallback;
}

double QovaBank::GetDouble(const char* name, double fallback) const {
  const QovaBankItem* item = findItem(name);
  return item && item->type == QovaBankItem::kDouble ? item->doubleValue : fallback;
}

const char* QovaBank::GetString(const char* name, const char* fallback) const {
  const QovaBankItem* item = findItem(name);
  return item && item->type == QovaBankItem::kString ? item->text.c_str() : fallback;
}

int32_t QovaBank::HasItem(const char* name) const {
  return findItem(name) ? 1 : 0;
}

// Returns 1 when the box already holds written data, so callers can tell a fresh box from one with
// content.
int32_t QovaBank::makeBoxCurrent(QovaBankAccount& account, size_t index) {
  account.currentBox = int32_t(index);
  return account.boxes[index].written ? 1 : 0;
}

// Numbered and named boxes are kept apart: a number only matches boxes not created by name.
int32_t QovaBank::SelectBox(int32_t number) {
  QovaBankAccount* account = currentAccount();
  if (!account) return 0;
  for (size_t i = 0; i < account->boxes.size(); ++i)
    if (!account->boxes[i].named && account->boxes[i].number == number)
      return makeBoxCurrent(*account, i);
  QovaBankBox box;
  box.number = number;
  account->boxes.push_back(std::move(box));
  return makeBoxCurrent(*account, account->boxes.size() - 1);
}

int32_t QovaBank::SelectBox(const char* name) {
  QovaBankAccount* account = currentAccount();
  if (!account || !name) return 0;
  for (size_t i = 0; i < account->boxes.size(); ++i)
    if (account->boxes[i].named && SameName(account->boxes[i].name, name))
      return makeBoxCurrent(*account, i);
  QovaBankBox box;
  box.named = true;
  box.name = name;
  account->boxes.push_back(std::move(box));
  return makeBoxCurrent(*account, account->boxes.size() - 1);
}

int32_t QovaBank::GetBoxSize() const {
  const QovaBankBox* box = currentBox();
  return box ? int32_t(box->data.size()) : 0;
}

int32_t QovaBank::SeekBox(int32_t position) {
  QovaBankBox* box = currentBox();
  if (!box) return 0;
  // Example: with 10 bytes of data, SeekBox(-3) gives 0 and SeekBox(15) gives 10.
  box->position = std::clamp(position, 0, int32_t(box->data.size()));
  return box->position;
}

int32_t QovaBank::SeekBoxEnd() {
  QovaBankBox* box = currentBox();
  if (!box) return 0;
  box->position = int32_t(box->data.size());
  return box->position;
}

int32_t QovaBank::ReadBox(void* buffer, int32_t count) {
  QovaBankBox* box = currentBox();
  if (!box || !buffer || count <= 0) return 0;
  // Example: 10 bytes, position 7 and count 5 give n = 3; the max with 0 covers a position past
  // the end.
  const int32_t n = std::min(count, int32_t(box->data.size()) - box->position);
  if (n > 0) std::memcpy(buffer, box->data.data() + box->position, size_t(n));
  box->position += std::max(n, 0);
  return std::max(n, 0);
}

int32_t QovaBank::WriteBox(const void* data, int32_t count) {
  QovaBankBox* box = currentBox();
  if (!box || !data || count <= 0) return 0;
  // Box sizes stay within the file's signed 32-bit range.
  const int64_t end = int64_t(box->position) + count;
  if (end > INT32_MAX) return 0;
  // Writing past the end grows the box and writing inside overwrites. Example: size 5, position 4,
  // count 6 gives end 10, so the box grows to 10 and bytes 4 to 9 are replaced.
  if (uint64_t(end) > box->data.size()) box->data.resize(size_t(end));
  std::memcpy(box->data.data() + box->position, data, size_t(count));
  box->position = int32_t(end);
  // Marks the box so that selecting it later through makeBoxCurrent returns 1.
  box->written = true;
  return count;
}
