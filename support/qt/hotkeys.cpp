/*
 * Turns key presses into WM_HOTKEY messages through one event filter installed on the application.
 * The filter keeps a list of registered combinations. Each press is reduced to Alt, Control and
 * Shift bits plus a virtual key, and the first match posts its id to its window and consumes the
 * press. registerHotKey creates the filter on first use and replaces any entry with the same
 * combination.
 */
#include "support/qt/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <vector>

#include "platform/afx/keys.h"

namespace vendrak::qt {
namespace {

// The modifier bits of a hot key.
constexpr uint32_t kModAlt = 0x1;
constexpr uint32_t kModControl = 0x2;
constexpr uint32_t kModShift = 0x4;

struct HotKey {
  uint32_t modifiers;
  uint32_t virtualKey;
  HWND window;
  uint32_t id;
};

class HotKeyFilter : public QObject {
 public:
  explicit HotKeyFilter(QObject* application) : QObject(application) {}
  std::vector<HotKey> keys;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = press->modifiers();
    // Other modifiers are ignored, so Alt+Shift+Home yields 0x5 and does not match a hot key
    // registered with Alt alone (0x1).
    const uint32_t modifiers = (held & Qt::AltModifier ? kModAlt : 0) |
                               (held & Qt::ControlModifier ? kModControl : 0) |
                               (held & Qt::ShiftModifier ? kModShift : 0);
    // The pad's End and Home (without Num Lock) are the same keys here.
    const uint32_t key = afx::VirtualKeyFromQt(press->key(), false);
    for (const HotKey& hotKey : keys) {
      if (hotKey.modifiers == modifiers && hotKey.virtualKey == key) {
        PostMessage(hotKey.window, WM_HOTKEY, hotKey.id, 0);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Goes with the application object it filters for.
HotKeyFilter& filter() {
  // The filter is parented to the application. QPointer reads null once that filter is destroyed,
  // and a new one is then made.
  static QPointer<HotKeyFilter> installed;
  if (installed == nullptr) {
    installed = new HotKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
  }
  return *installed;
}

}  // namespace

void registerHotKey(const HWND& window, uint32_t id, uint32_t modifiers, uint32_t virtualKey) {
  if (QCoreApplication::instance() == nullptr) return;
  std::vector<HotKey>& keys = filter().keys;
  std::erase_if(keys, [&](const HotKey& key) {
    return key.modifiers == modifiers && key.virtualKey == virtualKey;
  });
  keys.push_back({modifiers, virtualKey, window, id});
}

}  // namespace vendrak::qt
