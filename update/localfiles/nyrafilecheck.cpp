#include "update/localfiles/nyrafilecheck.h"

#include <memory>
#include <new>
#include <optional>

#include "update/localfiles/nyrafilestream.h"
#include "update/localfiles/nyraknowndigests.h"
#include "update/md5context.h"
#include "update/nyraerrors.h"

namespace {

constexpr int kBlock = 16384;
constexpr int kOpenFailed = -1;
constexpr int kDigestMismatch = -8;
constexpr int kSizeMismatch = -9;

}  // namespace

int checkFileContent(const char* path, int64_t size, std::string_view digestText,
                     const std::function<bool()>& canceled) {
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlock]);
  if (!buffer) return NyraError::kNoMemory;
  NyraFileStream file;
  if (!path || !file.open(path, NyraStream::kReadExisting)) return kOpenFailed;
  if (file.size() != size) return kSizeMismatch;
  char text[Md5Context::kTextLength + 1];
  // A file a transfer wrote and nothing changed since: its digest was made
  // from the very bytes written.
  if (const std::optional<Md5Context::Digest> known = NyraKnownDigests::lookup(file.descriptor())) {
    Md5Context::toText(*known, text);
    return digestText == text ? 0 : kDigestMismatch;
  }
  Md5Context md5;
  int64_t done = 0;
  while (done < size) {
    if (canceled()) return kFileCheckCanceled;
    const int got = file.read(buffer.get(), kBlock);
    if (got < 1) break;
    md5.update(buffer.get(), size_t(got));
    done += got;
  }
  // A read that stopped early confirmed nothing: such a file is not correct.
  if (done != size) return kDigestMismatch;
  Md5Context::toText(md5.final(), text);
  return digestText == text ? 0 : kDigestMismatch;
}
