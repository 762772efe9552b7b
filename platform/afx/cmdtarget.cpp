/*
 * Keeps each target's handlers in maps keyed by id plus an ordered list of id ranges.
 * DispatchOwnCommand looks an id up in a fixed order: the exact entry for the request first, then
 * the first range covering it. CCmdUI::DoUpdate drives this through OnCmdMsg. It asks for an
 * update handler first and can fall back to probing for a command handler. ApplyTo then copies
 * onto a QAction only what the handler set.
 */
#include "platform/afx/cmdtarget.h"

#include "platform/os/qt/qttext.h"

#include <QAction>

const CRuntimeClass CObject::classCObject{"CObject", nullptr, nullptr};
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdTarget::MapCommand(UINT nID, std::function<void()> handler) {
  // Mapping an id again replaces its handler, while ranges only accumulate.
  m_commands[nID] = std::move(handler);
}

void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
  // Ranges are searched in the order they were added, so an earlier range covering an id wins over
  // a later one.
  m_ranges.push_back({first, last, std::move(handler), nullptr});
}

void CCmdTarget::MapUpdate(UINT nID, std::function<void(CCmdUI*)> handler) {
  m_updates[nID] = std::move(handler);
}

void CCmdTarget::MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
  m_ranges.push_back({first, last, nullptr, std::move(handler)});
}

BOOL CCmdTarget::DispatchOwnCommand(UINT nID, int nCode, CCmdUI* pUpdate) {
  // An update request never looks in m_commands, so an id with only a command handler still falls
  // through to the ranges.
  if (nCode == CN_UPDATE_COMMAND_UI) {
    if (auto it = m_updates.find(nID); it != m_updates.end()) {
      it->second(pUpdate);
      return TRUE;
    }
  } else if (auto it = m_commands.find(nID); it != m_commands.end()) {
    if (nCode == CN_COMMAND) {
      // Copy first: the handler may remap or destroy this target.
      auto handler = it->second;
      handler();
    }
    // CN_PROBE ends here too: TRUE reports a handler without running it.
    return TRUE;
  }
  for (const Range& range : m_ranges) {
    if (nID < range.first || nID > range.last) continue;
    // A range holding only a command does not answer an update, and one holding only an update
    // does not answer a command; the loop moves on to later ranges.
    if (nCode == CN_UPDATE_COMMAND_UI && range.update) {
      range.update(pUpdate);
      return TRUE;
    }
    if (nCode != CN_UPDATE_COMMAND_UI && range.command) {
      if (nCode == CN_COMMAND) {
        auto handler = range.command;
        handler(nID);
      }
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate) {
  return DispatchOwnCommand(nID, nCode, pUpdate);
}

void CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler) {
  if (!pTarget) return;
  if (pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this)) return;
  // With no update handler, the item is enabled only when a command handler answers the probe.
  if (bDisableIfNoHandler) Enable(pTarget->OnCmdMsg(m_nID, CN_PROBE, nullptr));
}

void CCmdUI::ApplyTo(QAction* action) const {
  if (m_bEnableChanged) action->setEnabled(m_bEnabled);
  // m_nCheck stays -1 unless a handler called SetCheck, so the action's checkable state is left
  // untouched otherwise.
  if (m_nCheck >= 0) {
    action->setCheckable(true);
    action->setChecked(m_nCheck != 0);
  }
  if (m_bTextSet) action->setText(os::qt::toQt(m_text));
}
