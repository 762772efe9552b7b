#pragma once
// QovaBank: a small persistent store of named accounts. Each account holds typed
// items (integers, doubles, texts) and safe-deposit boxes (byte blobs read and
// written like files). The whole bank lives in memory and is saved to and loaded
// from one bank file, optionally with a readable audit file beside it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct QovaBankItem {
  static constexpr int32_t kUnset = 0;
  static constexpr int32_t kInt = 1;
  static constexpr int32_t kDouble = 2;
  static constexpr int32_t kString = 3;

  std::string name;
  int32_t type = kUnset;
  int32_t intValue = 0;
  double doubleValue = 0.0;
  std::string text;
};

struct QovaBankBox {
  bool named = false;
  std::string name;
  int32_t number = 0;
  int32_t position = 0;
  bool written = false;
  std::vector<uint8_t> data;  // its size is the box size
};

struct QovaBankAccount {
  std::string name;
  int32_t currentBox = -1;
  std::vector<QovaBankItem> items;
  std::vector<QovaBankBox> boxes;
};

class QovaBank {
 public:
  static constexpr char kMagic[8] = {'Q', 'O', 'V', 'A', 'B', 'A', 'N', 'K'};
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kHeaderSize = 34;
  static constexpr uint32_t kAccountHeaderSize = 32;
  // Largest string pool or account body a bank file may unpack to: the packed
  // size in a chunk header is outside input and must not size an allocation.
  static constexpr uint32_t kMaxUnpackedSize = 256u << 20;

  void Reset();
  int32_t OpenBank(const char* path, const char* bankName, const char* accountName);
  int32_t SaveBank(const char* path, const char* bankName, bool packAccounts, bool writeAudit);
  int32_t SelectAccount(const char* name);
  void WriteAudit(const char* path) const;

  int32_t SetInt(const char* name, int32_t value);
  int32_t SetDouble(const char* name, double value);
  int32_t SetString(const char* name, const char* text);
  int32_t GetInt(const char* name, int32_t fallback) const;
  double GetDouble(const char* name, double fallback) const;
  const char* GetString(const char* name, const char* fallback) const;
  int32_t HasItem(const char* name) const;

  int32_t SelectBox(int32_t number);
  int32_t SelectBox(const char* name);
  int32_t GetBoxSize() const;
  int32_t SeekBox(int32_t position);
  int32_t SeekBoxEnd();
  int32_t ReadBox(void* buffer, int32_t count);
  int32_t WriteBox(const void* data, int32_t count);

  // Loads a bank image already in memory; what OpenBank does after reading the
  // file. fileName appears in decompression error messages.
  int32_t LoadImage(std::span<const uint8_t> image, const char* fileName, const char* bankName,
                    const char* accountName);
  // As LoadImage, but a chunk that does not unpack gives -1 with the fatal
  // message filled instead of ending the process.
  int32_t TryLoadImage(std::span<const uint8_t> image, const char* fileName, const char* bankName,
                       const char* accountName, std::string& fatal);
  // The bank file image SaveBank writes; false when there is nothing to save or
  // the bank does not fit the file's 32-bit offsets.
  bool BuildImage(const char* bankName, bool packAccounts, std::vector<uint8_t>& out) const;
  std::string AuditText() const;

  // Names compare with A-Z taken as a-z and nothing else folded.
  static bool SameName(const std::string& a, const char* b);

  const std::vector<QovaBankAccount>& Accounts() const { return m_accounts; }
  int32_t CurrentAccountIndex() const { return m_current; }

 private:
  QovaBankAccount* currentAccount();
  const QovaBankAccount* currentAccount() const;
  QovaBankBox* currentBox();
  const QovaBankBox* currentBox() const;
  QovaBankItem* findItem(const char* name);
  const QovaBankItem* findItem(const char* name) const;
  QovaBankItem* findOrCreateItem(const char* name);
  int32_t makeBoxCurrent(QovaBankAccount& account, size_t index);

  std::vector<QovaBankAccount> m_accounts;
  int32_t m_current = -1;
};
