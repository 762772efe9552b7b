// Reading and writing bank files and their audit text.
#include "engine/gameapp.h"
#include "gamefs/qovabank.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/squash.h"
#include "platform/os/bytes.h"
#include "platform/os/files.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

// Name-field value in a box record that marks a numbered box instead of a pool offset to its name.
constexpr uint32_t kNumberedBox = 0xFFFFFFFFu;

// The Squash error name fills the first %s and the file name, or an empty text when null, fills
// the second; text beyond 1023 characters is cut.
std::string decompressionMessage(const char* format, int32_t code, const char* fileName) {
  char text[1024];
  std::snprintf(text, sizeof(text), format, Squash::GetErrorName(code), fileName ? fileName : "");
  return text;
}

// Unpacks a chunk; the error code when it does not unpack. The size the chunk
// claims is bounded before anything is allocated.
int32_t unpackChunk(std::span<const uint8_t> chunk, std::vector<uint8_t>& out) {
  std::vector<uint8_t> packed(chunk.begin(), chunk.end());  // unscrambling works in place
  const uint32_t claimed = Squash::GetUnpackedSize(packed.data(), packed.size());
  if (claimed > QovaBank::kMaxUnpackedSize) return Squash::SQUASHERR_BADUNPACKSIZE;
  out.assign(claimed, 0);
  return Squash::Unpack(out.data(), out.size(), packed.data(), packed.size());
}

// A NUL-terminated text at an offset of the pool; nothing when it does not lie
// wholly inside.
std::optional<std::string> poolText(std::span<const uint8_t> pool, uint32_t offset) {
  // An offset at or past the end, or a text with no NUL before the pool ends, gives nothing, so
  // every text read from a file is bounded by the pool.
  if (offset >= pool.size()) return std::nullopt;
  const auto* start = pool.data() + offset;
  const void* end = std::memchr(start, 0, pool.size() - offset);
  if (!end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(start),
                     static_cast<const uint8_t*>(end) - start);
}

// The fields of a 32-byte account record header in file order; an eighth word follows and is
// ignored.
struct AccountHeader {
  uint32_t size = 0;
  uint32_t name = 0;
  uint32_t ints = 0;
  uint32_t doubles = 0;
  uint32_t texts = 0;
  uint32_t boxes = 0;
  uint32_t packed = 0;
};

// Reads eight little-endian words; the caller checks the reader's state, since a short record
// leaves it failed.
AccountHeader readAccountHeader(os::ByteReader& in) {
  AccountHeader h;
  h.size = in.u32le();
  h.name = in.u32le();
  h.ints = in.u32le();
  h.doubles = in.u32le();
  h.texts = in.u32le();
  h.boxes = in.u32le();
  h.packed = in.u32le();
  in.u32le();
  return h;
}

// Parses one account body into the bank; false when a field points outside the
// body or the pool.
bool loadBody(QovaBank& bank, const AccountHeader& h, std::span<const uint8_t> body,
              std::span<const uint8_t> pool, uint64_t recordOffset) {
  // Table sizes: 8 bytes per integer (name, value), 12 per double (name, 8-byte value), 8 per text
  // (name, text) and 16 per box (name, number, position, size). They are summed in 64 bits so that
  // large counts cannot wrap.
  const uint64_t tables = uint64_t(h.ints) * 8 + uint64_t(h.doubles) * 12 + uint64_t(h.texts) * 8 +
                          uint64_t(h.boxes) * 16;
  if (tables > body.size()) return false;
  os::ByteReader in(body);
  for (uint32_t i = 0; i < h.ints; ++i) {
    const auto name = poolText(pool, in.u32le());
    const int32_t value = in.i32le();
    // The value is read before the name is checked so the reader stays in step; one bad name fails
    // the whole body.
    if (!name) return false;
    // A repeated name overwrites the earlier item, since SetInt reuses it.
    bank.SetInt(name->c_str(), value);
  }
  for (uint32_t i = 0; i < h.doubles; ++i) {
    const auto name = poolText(pool, in.u32le());
    const double value = in.f64le();
    if (!name) return false;
    bank.SetDouble(name->c_str(), value);
  }
  for (uint32_t i = 0; i < h.texts; ++i) {
    const auto name = poolText(pool, in.u32le());
    const auto text = poolText(pool, in.u32le());
    if (!name || !text) return false;
    bank.SetString(name->c_str(), text->c_str());
  }
  for (uint32_t i = 0; i < h.boxes; ++i) {
    const uint32_t nameField = in.u32le();
    const int32_t number = in.i32le();
    // position is an offset from the start of the image into the body's raw layout; subtracting
    // dataStart turns it into an offset inside body, packed or not.
    const uint64_t position = in.u32le();
    const uint64_t size = in.u32le();
    const uint64_t dataStart = recordOffset + QovaBank::kAccountHeaderSize;
    // Example: a record at 34 gives dataStart 66, so position 80 with size 20 needs a body of at
    // least 34 bytes.
    if (position < dataStart || position - dataStart + size > body.size() || size > INT32_MAX)
      return false;
    if (nameField == kNumberedBox) {
      bank.SelectBox(number);
    } else {
      const auto name = poolText(pool, nameField);
      if (!name) return false;
      bank.SelectBox(name->c_str());
    }
    // A box of size 0 is selected but WriteBox writes nothing, so it stays empty and unwritten.
    bank.WriteBox(body.data() + (position - dataStart), int32_t(size));
    // Leaves each loaded box at its start for the first ReadBox.
    bank.SeekBox(0);
  }
  return in.ok();
}

}  // namespace

// Reads the whole file into memory; a negative length or a short read gives 0 before anything is
// parsed.
int32_t QovaBank::OpenBank(const char* path, const char* bankName, const char* accountName) {
  QovaFile* file = QovaFileSystem::OpenRead(path);
  if (!file) return 0;
  const int32_t length = QovaFileSystem::GetLength(file);
  std::vector<uint8_t> image(size_t(std::max(length, 0)));
  const bool whole = length >= 0 && QovaFileSystem::Read(file, image.data(), length) == length;
  QovaFileSystem::Close(file);
  if (!whole) return 0;
  return LoadImage(image, path, bankName, accountName);
}

// Returns 1 when the image loaded and 0 when it was refused.
int32_t QovaBank::LoadImage(std::span<const uint8_t> image, const char* fileName,
                            const char* bankName, const char* accountName) {
  // A bank whose pool or account body does not unpack ends the process.
  std::string fatal;
  const int32_t result = TryLoadImage(image, fileName, bankName, accountName, fatal);
  if (result < 0) GameApp::FatalError(fatal.c_str());
  return result;
}

// Returns 1 on success, 0 for a refused image with the bank unchanged, and -1 for a chunk that
// does not unpack. Header layout: magic (8 bytes), bank-name pool offset (4), pool offset (4),
// first account offset (4), version (4) and pool-packed flag (1), padded to 34 bytes. Account
// records lie between the first account offset and the pool, and the pool runs to the end of the
// image.
int32_t QovaBank::TryLoadImage(std::span<const uint8_t> image, const char* fileName,
                               const char* bankName, const char* accountName, std::string& fatal) {
  os::ByteReader in(image);
  char magic[sizeof(kMagic)] = {};
  in.bytes(magic, sizeof(magic));
  const uint32_t nameOffset = in.u32le();
  const uint64_t poolOffset = in.u32le();
  const uint64_t firstAccount = in.u32le();
  const uint32_t version = in.u32le();
  const uint8_t poolPacked = in.u8();
  // in.ok() alone would accept a 25-byte image; the size check demands the full 34-byte header.
  if (!in.ok() || image.size() < kHeaderSize || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 ||
      version != kVersion)
    return 0;
  // firstAccount may equal poolOffset, which is a bank with no accounts.
  if (poolOffset < kHeaderSize || poolOffset > image.size() || firstAccount > poolOffset) return 0;

  std::span<const uint8_t> pool = image.subspan(size_t(poolOffset));
  std::vector<uint8_t> unpackedPool;
  if (poolPacked) {
    if (const int32_t code = unpackChunk(pool, unpackedPool); code != Squash::SQUASHERR_OK) {
      fatal = decompressionMessage("[QovaBank::OpenBank] Decompression Error: %s", code, fileName);
      return -1;
    }
    pool = unpackedPool;
  }
  const auto storedName = poolText(pool, nameOffset);
  // A null bankName skips the check; otherwise the stored name must match with A-Z case ignored.
  if (bankName && (!storedName || !SameName(*storedName, bankName))) return 0;

  // Accounts load into a fresh bank that replaces this one only when the whole
  // file was sound, so a damaged file leaves the bank as it was.
  QovaBank loaded;
  uint64_t offset = firstAccount;
  while (offset < poolOffset) {
    // The reader is limited to the bytes before the pool, so a record header is never read out of
    // pool bytes.
    os::ByteReader record(image.subspan(0, size_t(poolOffset)));
    record.seek(offset);
    const AccountHeader h = readAccountHeader(record);
    if (!record.ok()) return 0;
    // A size below 32 stops the walk without failing the load.
    if (h.size < kAccountHeaderSize) break;  // damaged: what came before stays loaded
    if (offset + h.size > poolOffset) return 0;
    const uint64_t next = offset + h.size;
    const auto name = poolText(pool, h.name);
    if (!name) return 0;
    // Records of other accounts and records without a body are passed over, so those accounts are
    // absent from the bank after the load.
    if ((accountName && !SameName(*name, accountName)) || h.size == kAccountHeaderSize) {
      offset = next;
      continue;
    }
    std::span<const uint8_t> body =
        image.subspan(size_t(offset + kAccountHeaderSize), h.size - kAccountHeaderSize);
    std::vector<uint8_t> unpackedBody;
    if (h.packed) {
      if (const int32_t code = unpackChunk(body, unpackedBody); code != Squash::SQUASHERR_OK) {
        fatal = decompressionMessage("[QovaBank::LoadAccount] Decompression Error: %s\nFile: %s",
                                     code, fileName);
        return -1;
      }
      body = unpackedBody;
    }
    // Creating the account in the fresh bank makes it current, so loadBody's Set and Box calls go
    // to it.
    loaded.SelectAccount(name->c_str());
    if (!loadBody(loaded, h, body, pool, offset)) return 0;
    offset = next;
  }
  *this = std::move(loaded);
  // Afterwards the current account is the last one loaded, or none when nothing was loaded.
  return 1;
}

namespace {

// Builds the image in out while texts collect in a separate pool, which BuildImage appends at the
// end.
struct ImageWriter {
  std::vector<uint8_t>& out;
  std::vector<uint8_t> pool;
  os::ByteWriter file{out};

  // Returns the text's pool offset; an identical text is stored again on each call, not shared.
  uint32_t addText(const std::string& text) {
    const auto offset = uint32_t(pool.size());
    pool.insert(pool.end(), text.begin(), text.end());
    pool.push_back(0);
    return offset;
  }
};

// Gives null instead of throwing when memory runs out, so packing falls back to raw bytes.
std::unique_ptr<uint8_t[]> tryAllocate(size_t count) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count]);
}

// Packs bytes into a chunk when that makes them smaller; an allocation or packing
// failure simply keeps them raw.
std::optional<std::vector<uint8_t>> packSmaller(std::span<const uint8_t> bytes, int packType) {
  // Squash sizes are 32-bit, so larger inputs stay raw.
  if (bytes.size() > UINT32_MAX) return std::nullopt;
  const uint32_t capacity = Squash::GetMaxPackedSize(uint32_t(bytes.size()), packType);
  if (capacity == 0) return std::nullopt;
  auto buffer = tryAllocate(capacity);
  if (!buffer) return std::nullopt;
  uint32_t used = capacity;
  // used goes in as the buffer capacity and comes back as the packed length; a result that is not
  // strictly smaller is dropped.
  if (Squash::Pack(buffer.get(), &used, bytes.data(), uint32_t(bytes.size()), packType, 0) !=
          Squash::SQUASHERR_OK ||
      used >= bytes.size())
    return std::nullopt;
  return std::vector<uint8_t>(buffer.get(), buffer.get() + used);
}

// An account with no items and no boxes is not written at all.
void saveAccount(const QovaBankAccount& account, ImageWriter& w, bool pack) {
  if (account.items.empty() && account.boxes.empty()) return;
  const size_t recordOffset = w.out.size();
  // The header is reserved as zeros and patched at the end, once the body size and counts are
  // known.
  w.file.zeros(QovaBank::kAccountHeaderSize);
  const uint32_t name = w.addText(account.name);
  uint32_t counts[3] = {};
  // Items are written grouped by type (integers, then doubles, then texts), the order loadBody
  // reads them in; items still of type kUnset are not saved.
  for (int32_t type : {QovaBankItem::kInt, QovaBankItem::kDouble, QovaBankItem::kString}) {
    for (const QovaBankItem& item : account.items) {
      if (item.type != type) continue;
      w.file.u32le(w.addText(item.name));
      if (type == QovaBankItem::kInt)
        w.file.i32le(item.intValue);
      else if (type == QovaBankItem::kDouble)
        w.file.u64le(std::bit_cast<uint64_t>(item.doubleValue));
      else
        w.file.u32le(w.addText(item.text));
      // counts is indexed by type - 1, which relies on kInt, kDouble and kString being 1, 2 and 3.
      ++counts[type - 1];
    }
  }
  uint32_t boxCount = 0;
  for (const QovaBankBox& box : account.boxes) boxCount += box.data.empty() ? 0 : 1;
  // Box data follows the box table, so the first position is the current image size plus 16 bytes
  // per saved box. Example: a table starting at 100 with boxes of 5 and 7 bytes gives positions
  // 132 and 137.
  uint64_t dataPosition = uint64_t(w.out.size()) + 16ull * boxCount;
  for (const QovaBankBox& box : account.boxes) {
    if (box.data.empty()) continue;
    // Empty boxes are left out of the table and add no bytes below, so they are not saved.
    w.file.u32le(box.named ? w.addText(box.name) : kNumberedBox);
    w.file.i32le(box.named ? 0 : box.number);
    w.file.u32le(uint32_t(dataPosition));
    w.file.u32le(uint32_t(box.data.size()));
    dataPosition += box.data.size();
  }
  // Data goes out in table order, so each box's bytes start at the position recorded for it.
  for (const QovaBankBox& box : account.boxes) w.file.bytes(box.data.data(), box.data.size());

  uint32_t packed = 0;
  const size_t bodyStart = recordOffset + QovaBank::kAccountHeaderSize;
  // Positions were computed for the raw layout; loadBody unpacks before using them, so packing
  // does not change their meaning.
  if (pack && w.out.size() > bodyStart) {
    if (auto chunk = packSmaller(std::span(w.out).subspan(bodyStart), Squash::kPackLz77)) {
      w.out.resize(bodyStart);
      w.file.bytes(*chunk);
      packed = 1;
    }
  }
  // The size covers the header plus the body as finally written, packed or not.
  const uint32_t fields[] = {uint32_t(w.out.size() - recordOffset),
                             name,
                             counts[0],
                             counts[1],
                             counts[2],
                             boxCount,
                             packed};
  // The seven fields are patched at 4-byte steps; the eighth word stays zero.
  for (size_t i = 0; i < std::size(fields); ++i) w.file.patchU32le(recordOffset + 4 * i, fields[i]);
}

}  // namespace

// Returns false for a bank without accounts or beyond 32-bit sizes; otherwise out is cleared
// first.
bool QovaBank::BuildImage(const char* bankName, bool packAccounts,
                          std::vector<uint8_t>& out) const {
  if (m_accounts.empty()) return false;
  out.clear();
  ImageWriter w{out, {}};
  // Writes the 34-byte header TryLoadImage reads: magic, name offset 0, a pool-offset placeholder,
  // first account at 34, version, then the pool flag and padding as zeros.
  w.file.bytes(kMagic, sizeof(kMagic));
  w.file.u32le(0);
  w.file.u32le(0);  // pool offset, known at the end
  w.file.u32le(kHeaderSize);
  w.file.u32le(kVersion);
  w.file.zeros(10);
  // The bank name is the first pool text, so its offset is the 0 written above.
  w.addText(bankName ? bankName : "");
  for (const QovaBankAccount& account : m_accounts) {
    saveAccount(account, w, packAccounts);
    // Checked after each account, so an oversized bank stops early.
    if (out.size() > UINT32_MAX || w.pool.size() > UINT32_MAX)
      return false;  // offsets and positions are 32-bit in the file
  }
  const auto poolOffset = uint32_t(out.size());
  // The pool is packed with zlib, while account bodies use LZ77.
  if (auto chunk = packSmaller(w.pool, Squash::kPackZlib)) {
    w.file.bytes(*chunk);
    // Byte 24 is the pool-packed flag: 8 magic bytes plus four 4-byte fields.
    out[24] = 1;
  } else {
    w.file.bytes(w.pool);
  }
  // The pool offset field sits at 12, after the magic and the name offset at 8.
  w.file.patchU32le(12, poolOffset);
  return out.size() <= UINT32_MAX;
}

int32_t QovaBank::SaveBank(const char* path, const char* bankName, bool packAccounts,
                           bool writeAudit) {
  if (!path || m_accounts.empty()) return 0;
  // The audit file is written before the image is built, so it appears even if the save then
  // fails.
  if (writeAudit) {
    std::string auditPath(path);
    // The extra NUL keeps the buffer terminated while StripExtension edits it in place; the resize
    // then trims the string to what precedes its first NUL.
    auditPath.push_back('\0');
    QovaFileSystem::StripExtension(auditPath.data());
    auditPath.resize(std::strlen(auditPath.c_str()));
    // The audit path is the stripped bank path with ".cpa" appended.
    WriteAudit((auditPath + ".cpa").c_str());
  }
  std::vector<uint8_t> image;
  if (!BuildImage(bankName, packAccounts, image)) return 0;
  // Written beside the target and renamed over it, so a failed save never
  // leaves a half-written bank in place of the previous one.
  return os::writeFileReplacing(path, image) ? 1 : 0;
}

std::string QovaBank::AuditText() const {
  std::string text = "QovaBank Audit File\n\n";
  char line[512];
  // Formats into the 512-byte buffer; when snprintf reports a longer result, formats again into a
  // buffer of exactly that size. An encoding error appends nothing.
  auto append = [&](const char* format, auto... args) {
    const int n = std::snprintf(line, sizeof(line), format, args...);
    if (n >= 0 && size_t(n) < sizeof(line)) {
      text += line;
    } else if (n >= 0) {
      std::string big(size_t(n) + 1, '\0');
      std::snprintf(big.data(), big.size(), format, args...);
      // Drops the NUL that snprintf wrote.
      big.pop_back();
      text += big;
    }
  };
  // Lists every account, each item with its type and value, and each box with its size.
  append("Number of accounts: %i\n\n", int(m_accounts.size()));
  for (const QovaBankAccount& account : m_accounts) {
    append("Account:  \"%s\"\n{\n", account.name.c_str());
    for (const QovaBankItem& item : account.items) {
      const char* name = item.name.c_str();
      if (item.type == QovaBankItem::kInt)
        append("   Item \"%s\" Integer:  %i (0x%08x)\n", name, item.intValue,
               unsigned(item.intValue));
      else if (item.type == QovaBankItem::kDouble)
        append("   Item \"%s\" Double:  %f\n", name, item.doubleValue);
      else if (item.type == QovaBankItem::kString)
        append("   Item \"%s\" String:  \"%s\"\n", name, item.text.c_str());
      else
        append("   Item \"%s\" Uninitialized or Unknown\n", name);
    }
    text += "\n";
    for (const QovaBankBox& box : account.boxes) {
      if (box.named)
        append("   Safe-Deposit Box \"%s\" contains %i bytes\n", box.name.c_str(),
               int(box.data.size()));
      else
        append("   Safe-Deposit Box #%i contains %i bytes\n", box.number, int(box.data.size()));
    }
    text += "}\n\n";
  }
  text += "----------EOF----------\n";
  return text;
}

// A null path writes nothing, and a failed write is not reported.
void QovaBank::WriteAudit(const char* path) const {
  if (!path) return;
  const std::string text = AuditText();
  os::writeFileReplacing(path,
                         std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
