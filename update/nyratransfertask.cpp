/*
 * Builds the transfer task that fetches from a locator's source address. The base task records
 * that address and whether the source came from a map locator or is a fallback. createTransferTask
 * rejects a missing locator, a missing uri or an invalid address, then picks a file, HTTP or FTP
 * transfer by the address kind. Any other kind, or a failed nothrow allocation, comes back as
 * null.
 */
#include "update/nyratransfertask.h"

#include <new>

#include "update/nyraentries.h"
#include "update/nyrafiletransfer.h"
#include "update/nyraftptransfer.h"
#include "update/nyrahttptransfer.h"

NyraTransferTask::NyraTransferTask(const NyraLocatorPlatform& link, bool isMapLocatorSource,
                                   bool isFallbackSource)
    : m_isFallbackSource(isFallbackSource),
      m_isMapLocatorSource(isMapLocatorSource),
      m_source(link.uri->address) {}

NyraTransferTask::~NyraTransferTask() = default;

// The base answer is 2, whatever target, names and size are passed in.
int NyraTransferTask::mapDirectly(NyraTarget*, const char*, char*, int) {
  return 2;
}

NyraTransferTask* createTransferTask(const NyraLocatorPlatform* link, bool isMapLocatorSource,
                                     bool isFallbackSource) {
  if (!link || !link->uri) return nullptr;
  const NyraAddress& address = link->uri->address;
  if (!address.isValid()) return nullptr;
  switch (address.kind()) {
    case NyraAddress::kFile:
      return new (std::nothrow) NyraFileTransfer(*link, isMapLocatorSource, isFallbackSource);
    case NyraAddress::kHttp:
      return new (std::nothrow) NyraHttpTransfer(*link, isMapLocatorSource, isFallbackSource);
    case NyraAddress::kFtp:
      return new (std::nothrow) NyraFtpTransfer(*link, isMapLocatorSource, isFallbackSource);
    default: return nullptr;
  }
}
