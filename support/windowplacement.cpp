#include "support/windowplacement.h"

#include <algorithm>
#include <string>

#include "support/registrykey.h"

namespace {

// Key names keep to what a 200-byte buffer holds, as the stored placements were
// named.
constexpr size_t kMaxKeyName = 199;
constexpr int32_t kMaxEdge = 50000;
constexpr int32_t kLowestSavedEdge = -499;
constexpr int32_t kMinimumWidth = 100;
constexpr int32_t kMinimumHeight = 50;

std::optional<std::string> keyName(const char* name) {
  if (name == nullptr) return std::nullopt;
  std::string key = std::string("WindowPositions\\") + name;
  if (key.size() > kMaxKeyName) return std::nullopt;
  return key;
}

const char* groupOrLibrary(const char* group) {
  return group != nullptr ? group : VENDRAK_LIBRARY_GROUP;
}

}  // namespace

VendrakStoredPosition Vendrak_ReadWindowPosition(const char* name, const char* group,
                                                 const VendrakWindowState& state) {
  VendrakStoredPosition stored;
  const std::optional<std::string> key = keyName(name);
  if (!key) return stored;
  CVendrakRegistryKey registry(true, key->c_str(), groupOrLibrary(group));
  stored.left =
      registry.ReadLong("LeftEdge", VENDRAK_NO_STORED_EDGE, kMaxEdge, VENDRAK_NO_STORED_EDGE);
  stored.top =
      registry.ReadLong("TopEdge", VENDRAK_NO_STORED_EDGE, kMaxEdge, VENDRAK_NO_STORED_EDGE);
  if (state.sizable) {
    stored.width =
        std::max(registry.ReadLong("Width", 0, state.workArea.width(), 0), kMinimumWidth);
    stored.height =
        std::max(registry.ReadLong("Height", 0, state.workArea.height(), 0), kMinimumHeight);
    stored.zoomed = registry.ReadBool("Zoomed", false);
  } else {
    stored.width = state.current.width();
    stored.height = state.current.height();
  }
  return stored;
}

VendrakRestorePlan Vendrak_PlanWindowRestore(const VendrakWindowState& state,
                                             const VendrakStoredPosition& stored, double widthScale,
                                             double heightScale) {
  VendrakRestorePlan plan;
  const bool hasPosition =
      stored.left != VENDRAK_NO_STORED_EDGE && stored.top != VENDRAK_NO_STORED_EDGE;
  if (hasPosition && stored.width > 0 && stored.height > 0) {
    const VendrakRect& work = state.workArea;
    // At least half the window stays on the work area; its top edge, which
    // carries the title, never goes above it.
    int32_t left = std::min(stored.left, work.right - stored.width / 2);
    left = std::max(left, work.left - stored.width / 2);
    int32_t top = std::min(stored.top, work.bottom - stored.height / 2);
    top = std::max(top, work.top);
    plan.rect = VendrakRect{left, top, left + stored.width, top + stored.height};
    plan.maximize = state.sizable && stored.zoomed;
    return plan;
  }
  // A window without a sizing frame keeps its size whatever the scales.
  if (!state.sizable || (widthScale == 1.0 && heightScale == 1.0)) return plan;
  const VendrakRect& now = state.current;
  const auto width = static_cast<int32_t>(now.width() * widthScale);
  const auto height = static_cast<int32_t>(now.height() * heightScale);
  plan.rect = VendrakRect{now.left, now.top, now.left + width, now.top + height};
  return plan;
}

void Vendrak_WriteWindowPosition(const char* name, const char* group,
                                 const VendrakWindowState& state) {
  const std::optional<std::string> key = keyName(name);
  if (!key) return;
  CVendrakRegistryKey registry(false, key->c_str(), groupOrLibrary(group));
  // A window closed while minimised keeps the place it is restored to, not the place
  // of an earlier run: its normal rectangle is the one the placement record holds.
  const VendrakRect& rect = state.maximized || state.minimized ? state.normal : state.current;
  registry.WriteLong("LeftEdge", std::max(rect.left, kLowestSavedEdge));
  registry.WriteLong("TopEdge", std::max(rect.top, kLowestSavedEdge));
  if (state.sizable) {
    registry.WriteLong("Width", rect.width());
    registry.WriteLong("Height", rect.height());
    registry.WriteBool("Zoomed", state.maximized);
  }
}
