#include "gamefs/qovabundlefile.h"

#include "gamefs/qovabundle.h"
#include "gamefs/recursivelock.h"
#include "gamefs/squash.h"

#include <cstring>

namespace {

// No chunk unpacks to more than this many bytes per stored byte (zlib's limit lies
// near 1032, the LZ77 method's near 8), so a larger claim is damage and is refused
// before anything is allocated for it.
constexpr uint64_t kMaxExpansion = 1032;

} // namespace

QovaBundleFile::QovaBundleFile(QovaBundle& owner, const QovaEntry& entry, const char* name)
    : QovaFile(name), m_owner(owner), m_entry(entry)
{
    m_owner.EntryOpened();
}

QovaBundleFile::~QovaBundleFile()
{
    RecursiveLockHolder hold(theFileSystemLock);
    m_owner.EntryClosed();
}

QovaBundle* QovaBundleFile::GetBundle()
{
    return &m_owner;
}

int32_t QovaBundleFile::GetLength()
{
    return int32_t(m_entry.size);
}

int32_t QovaBundleFile::Seek(int32_t position)
{
    const int32_t size = GetLength();
    m_position = (position < 0 || position > size) ? size : position;
    return 0;
}

bool QovaBundleFile::LoadContent()
{
    HeapBytes stored = m_owner.ReadStored(m_entry);
    if (!stored)
        return false;
    if (m_entry.packedSize == 0) {
        m_content = std::move(stored);
        return true;
    }
    if (Squash::GetUnpackedSize(stored.get(), m_entry.packedSize) != m_entry.size ||
        m_entry.size > uint64_t(m_entry.packedSize) * kMaxExpansion)
        return false;
    HeapBytes content = AllocateTagged("File Data", m_entry.size);
    if (!content ||
        Squash::Unpack(content.get(), m_entry.size, stored.get(), m_entry.packedSize) != Squash::SQUASHERR_OK)
        return false;
    m_content = std::move(content);
    return true;
}

int32_t QovaBundleFile::Read(void* buffer, int32_t count)
{
    RecursiveLockHolder hold(theFileSystemLock);
    // The 32-bit interface cannot serve entries of 2 GB or more.
    if (count < 0 || m_entry.size > uint32_t(INT32_MAX))
        return -1;
    const int32_t available = GetLength() - m_position;
    const int32_t copied = count < available ? count : available;
    if (copied <= 0)
        return 0;
    if (!m_content && !LoadContent())
        return -1;
    std::memcpy(buffer, m_content.get() + m_position, size_t(copied));
    m_position += copied;
    return copied;
}
