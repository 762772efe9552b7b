#include "platform/afx/modalhook.h"

namespace afx {
namespace {

// Modal loops run on the GUI thread only, so the hook needs no lock.
ModalHook* g_hook = nullptr;

}  // namespace

ModalHook* SetModalHook(ModalHook* hook) {
  ModalHook* previous = g_hook;
  g_hook = hook;
  return previous;
}

ModalHook* GetModalHook() {
  return g_hook;
}

}  // namespace afx
