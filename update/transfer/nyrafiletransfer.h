#pragma once

#include <mutex>

#include "update/transfer/nyratransfertask.h"

// Copies files from a local or network folder that holds the package's files
// under their relative names.
class NyraFileTransfer : public NyraTransferTask {
 public:
  using NyraTransferTask::NyraTransferTask;
  ~NyraFileTransfer() override;

  const char* schemeName() const override { return "file"; }
  // A folder has no connection to drop.
  int close(u_long flags = 0) override;
  NyraFetchResult run(NyraTarget* target) override;

 private:
  // The source folder is examined at the first run only; later runs keep
  // its outcome, so a folder created afterwards is not seen by this task.
  bool sourceAvailable(const char* sourcePath, size_t room);

  std::mutex m_lock;
  bool m_sourceChecked = false;
  bool m_sourceUnavailable = false;
};
