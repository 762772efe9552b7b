#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "update/localfiles/nyrafilestream.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/nyraprogress.h"

class NyraManager;
class NyraRun;
class NyraResource;
class NyraTarget;

// A party that opened a target: what it wants to hear about it.
class NyraTargetObserver {
 public:
  enum Flags : uint32_t { kWantsNotifications = 1, kWantsStatus = 2 };
  virtual ~NyraTargetObserver() = default;
  virtual uint32_t flags() const = 0;
  // The file a target without entry stands for; null when none.
  virtual const char* fileName() const { return nullptr; }
  virtual void notify(int a, int b) { (void)a, (void)b; }
  virtual void status(const NyraStatus& status) { (void)status; }
};

// A file stream whose default path is a target's file in the package folder
// or in the transfer folder.
class NyraTargetStream : public NyraFileStream {
 public:
  NyraTargetStream(NyraTarget* target, bool inTransfer)
      : m_target(target), m_inTransfer(inTransfer) {}
  const char* path() const override;

 private:
  NyraTarget* m_target;
  bool m_inTransfer;
};

// What open hands out: the observer and a stream on the file.
struct NyraTargetRequest {
  NyraTarget* target = nullptr;
  NyraTargetObserver* observer = nullptr;
  std::unique_ptr<NyraStream> stream;
};

// The local side of a bundle or resource: its paths in the package folder and
// in the transfer folder, whether the file was found correct in either, and
// the worker commands that verify, fetch and move it.
//
// Locks: a resource's target never holds its own lock while it takes its
// bundle's, and a bundle's target passes reports on to its dependents only
// after leaving its own, so the two never wait on each other.
class NyraTarget {
 public:
  // Worker commands addressed to a target.
  enum Command : int {
    kContinue = 1,
    kVerifyInTarget = 10,
    kVerifyInTransfer = 11,
    kFetchMetamap = 12,
    kFetchFile = 13,
    kMove = 14,
  };

  NyraTarget() = default;
  // entry null: a target that only has requesters.
  NyraTarget(NyraManager* manager, NyraResource* entry) : m_manager(manager), m_entry(entry) {}
  NyraTarget(const NyraTarget&) = delete;
  NyraTarget& operator=(const NyraTarget&) = delete;
  virtual ~NyraTarget();

  // The file in the package folder and in the transfer folder; each built
  // once, null when it cannot be built (a name that would leave the root).
  virtual const char* targetPath();
  virtual const char* transferPath();
  // Fixes both paths instead of building them from the entry's name (the
  // metamap file, which lies beside the package root); false when memory
  // runs out.
  bool setPaths(const char* targetPath, const char* transferPath);
  // A request handle for observer (owned by the target); null with the error
  // number when none can be made.
  virtual NyraTargetRequest* open(NyraTargetObserver* observer);
  // 0 already verified, 1 deferred to the worker, -1 or -2 on failure.
  virtual int requestVerify(NyraTargetObserver* requester);
  virtual int handleCommand(int code);
  virtual void unload(const char* text = nullptr);
  virtual void notify(int a, int b);
  virtual void statusSink(NyraStatus* status);
  virtual bool fetch(bool runMode);
  virtual bool verify(bool inTransfer, bool afterTransfer);
  // Moves the transfer file into place as one of the run's recorded moves
  // (the file in place goes aside): 1, or 0 with the error number, the old
  // file left as it was.
  int moveIntoPlace();
  // The file a transfer writes: created (or truncated) in the transfer
  // folder with its folders, and removed again when the transfer failed.
  // Neither follows a link planted below the local root.
  bool createTransferFile(NyraFileStream& file);
  void removeTransferFile();
  // Under the target's lock: the flag rule, the monitor and the requesters.
  void reportToMonitor(NyraProgressMonitor* monitor, NyraStatus* status);
  // Drops a request made by open.
  void release(NyraTargetRequest* request);

  // For a resource inside a bundle that is not extracted automatically,
  // the bundle target's flags (false when the bundle has none).
  bool verifiedInTarget() const;
  bool verifiedInTransfer() const;
  void setVerified(bool inTarget, bool inTransfer);
  // Forces the next run to read the file again.
  void clearVerified() { setVerified(false, false); }

  NyraResource* entry() const { return m_entry; }
  // Hands the target to another entry when a map is replaced; it leaves the
  // dependents of its old bundle's target first.
  void setEntry(NyraResource* entry);
  // Whether a party still holds a request made by open.
  bool hasOpenRequests() const;
  NyraManager* manager() const { return m_manager; }
  // The manager's run: counters, commands and status reports.
  NyraRun* run() const;
  int32_t pendingRequests() const { return m_pendingRequests.load(); }
  void clearPendingRequests() { m_pendingRequests = 0; }
  bool hasRequesters() const { return m_hasRequesters.load(); }
  bool needed() const { return m_needed.load(); }
  void setNeeded(bool needed) { m_needed = needed; }

 protected:
  // Whether statuses of this target carry flag 1.
  virtual bool inHeldBundle() const;
  // The requests that want status records or notifications.
  std::vector<NyraTargetObserver*> observersWith(uint32_t flag);
  std::recursive_mutex& lock() const { return m_lock; }

 private:
  using Continuation = bool (NyraTarget::*)();

  bool continueWithLoad();
  bool continueWithVerify();
  bool noContinuation() { return false; }
  // The bundle's target that answers for this one, or null.
  NyraTarget* holderTarget() const;
  const char* cachedPath(std::string& cache, bool& built, bool inTransfer);
  void report(int code, int value, const char* text);
  // pendingCounter + 1 in run mode, then the status.
  void reportCounted(bool runMode, int code, int value, const char* text);
  // Ends the command being carried out with no report (NyraRun's).
  void endCommandUnreported();
  int postCommand(int code);
  bool isCanceled() const;
  // Why the target has no transfer path: its name, or the package's root
  // path, would lead outside the local root or is too long for a path here;
  // the error number (22 or 38) and the report's text.
  struct PathRefusal {
    int error;
    std::string text;
  };
  PathRefusal pathRefusal() const;
  // Verify's reading part: 0 or the failure code of checkFileContent.
  int checkFile(const NyraResource& entry, const char* path);
  // The files of the run, below the manager's local root.
  NyraLocalFiles localFiles() const;
  void verifiedIn(bool inTransfer, bool verified);
  bool isVerifiedIn(bool inTransfer) const;
  void moveCommand();
  void verifyInTransferCommand();

  mutable std::recursive_mutex m_lock;
  NyraManager* m_manager = nullptr;
  std::atomic<bool> m_hasRequesters{false};
  bool m_verifiedInTarget = false;
  bool m_verifiedInTransfer = false;
  std::atomic<int32_t> m_pendingRequests{0};
  std::atomic<bool> m_needed{false};
  std::vector<std::unique_ptr<NyraTargetRequest>> m_requesters;
  uint32_t m_sourceIndex = 0;
  std::string m_targetPath;
  bool m_targetPathBuilt = false;
  Continuation m_continuation = &NyraTarget::noContinuation;
  NyraResource* m_entry = nullptr;
  std::string m_transferPath;
  bool m_transferPathBuilt = false;
};

// The target of a bundle: it answers for the resources inside and passes its
// reports on to their targets.
class NyraBundledTarget : public NyraTarget {
 public:
  using NyraTarget::NyraTarget;

  void notify(int a, int b) override;
  void statusSink(NyraStatus* status) override;
  // A removed dependent leaves an empty slot that the next add reuses.
  void addDependent(NyraTarget* target);
  void removeDependent(NyraTarget* target);

 protected:
  bool inHeldBundle() const override;

 private:
  std::vector<NyraTarget*> dependentsCopy() const;
  std::vector<NyraTarget*> m_dependents;
};

// The entry's target, made when it has none (a bundled target for a bundle);
// null with error number 12 when memory runs out.
NyraTarget* ensureTarget(NyraManager* manager, NyraResource* entry);
