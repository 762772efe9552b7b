#pragma once
// Per-test scratch folders and a settings store of the test's own (tests run in
// parallel and must not share the registry file).

#include "platform/afx/tests/afxtestapp.h"

namespace editortest {

using afxtest::ScratchFolder;

inline void UseOwnRegistry() {
  setenv("VENDRAK_REGISTRY_FILE", (ScratchFolder() / "registry.reg").c_str(), 1);
}

}  // namespace editortest
