#pragma once

#include <mutex>

// The local side of a bundle or resource: whether its file was found correct
// in the package folder or in the transfer folder.
class NyraTarget {
public:
  NyraTarget() = default;
  NyraTarget(const NyraTarget &) = delete;
  NyraTarget &operator=(const NyraTarget &) = delete;
  virtual ~NyraTarget() = default;

  bool verifiedInTarget() const {
    std::lock_guard guard(m_lock);
    return m_verifiedInTarget;
  }
  bool verifiedInTransfer() const {
    std::lock_guard guard(m_lock);
    return m_verifiedInTransfer;
  }
  void setVerified(bool inTarget, bool inTransfer) {
    std::lock_guard guard(m_lock);
    m_verifiedInTarget = inTarget;
    m_verifiedInTransfer = inTransfer;
  }
  // Forces the next run to read the file again.
  void clearVerified() { setVerified(false, false); }

private:
  mutable std::recursive_mutex m_lock;
  bool m_verifiedInTarget = false;
  bool m_verifiedInTransfer = false;
};
