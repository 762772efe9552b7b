#pragma once
// Every path that the mounted archives answer, folded to lower case, with the
// archives holding it in mount order: opening a name costs one lookup however
// many archives are mounted. The file system adds an archive when it is mounted
// and removes it when it is unmounted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QovaBundle;
struct QovaEntry;

struct QovaMountHit {
  QovaBundle* bundle = nullptr;
  const QovaEntry* entry = nullptr;
  uint32_t writeTime = 0;
  bool verified = false;  // the archive's signature checked out when it was mounted
};

class QovaMountIndex {
 public:
  // Adds every path the archive answers, each with the entry the archive's own
  // lookup gives for it. Archives must be added in mount order.
  void Add(QovaBundle& bundle);
  void Remove(const QovaBundle& bundle);
  // The archives holding the path (compared without regard to case), in mount
  // order; empty when none does.
  std::span<const QovaMountHit> Find(std::string_view path) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view folded) const {
      return std::hash<std::string_view>()(folded);
    }
  };

  std::unordered_map<std::string, std::vector<QovaMountHit>, Hash, std::equal_to<>> m_paths;
};
