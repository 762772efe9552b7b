#pragma once
// Per-test scratch folders and a settings store of the test's own (tests run in
// parallel and must not share the registry file).

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace editortest {

inline std::filesystem::path ScratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir = std::filesystem::path(VENDRAK_TEST_BINARY_DIR) / "scratch" /
                                    (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void UseOwnRegistry() {
  setenv("VENDRAK_REGISTRY_FILE", (ScratchFolder() / "registry.reg").c_str(), 1);
}

}  // namespace editortest
