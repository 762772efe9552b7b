/*
 * Shared parts of the transfer tasks: the size limit for an answer, a per-thread refusal text that
 * failed runs set and failure reports append, progress steps with their text, the base task, and
 * the factory that picks a file, HTTP or FTP task from the kind of the address.
 */
#include "update/transfer/nyratransfertask.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "update/model/nyraentries.h"
#include "update/transfer/nyrafiletransfer.h"
#include "update/transfer/nyraftptransfer.h"
#include "update/transfer/nyrahttptransfer.h"

namespace {
// thread_local: each worker thread keeps the refusal text of its own last run.
thread_local std::string t_refusal;
}

int64_t transferSizeLimit(uint32_t declaredSize) {
  // A declared size of 0 means no size is known, so the general limit applies.
  return declaredSize > 0 ? int64_t(declaredSize) : kUndeclaredSizeLimit;
}

const std::string& nyraTransferRefusal() {
  return t_refusal;
}

void setNyraTransferRefusal(std::string text) {
  t_refusal = std::move(text);
}

std::string describeFailedSource(const NyraTransferTask& task) {
  std::string text = task.source().text();
  if (!t_refusal.empty()) text += ": " + t_refusal;
  return text;
}

NyraProgressStep nyraProgressStep(int64_t received, int64_t expected) {
  NyraProgressStep step{};
  // Without an expected size, only the byte count is reported and remaining stays 0.
  if (expected < 1) {
    std::snprintf(step.text, sizeof step.text, "%lld bytes transferred",
                  static_cast<long long>(received));
    return step;
  }
  // Example: 2048 expected and 512 received give remaining 1536 and "25% transferred". When more
  // than expected has arrived, remaining is 0 and the percentage exceeds 100.
  step.remaining = int32_t(std::clamp<int64_t>(expected - received, 0, INT32_MAX));
  std::snprintf(step.text, sizeof step.text, "%lld%% transferred",
                static_cast<long long>(received * 100 / expected));
  return step;
}

NyraTransferTask::NyraTransferTask(const NyraLocatorPlatform& link, bool isMapLocatorSource,
                                   bool isFallbackSource)
    : m_isFallbackSource(isFallbackSource),
      m_isMapLocatorSource(isMapLocatorSource),
      m_source(link.uri->address) {}

NyraTransferTask::~NyraTransferTask() = default;

int NyraTransferTask::mapDirectly(NyraTarget*, const char*, char*, int) {
  return 2;
}

NyraTransferTask* createTransferTask(const NyraLocatorPlatform* link, bool isMapLocatorSource,
                                     bool isFallbackSource) {
  // Null when the link or its URI is missing, the address is invalid, its kind is unknown, or
  // memory runs out.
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
