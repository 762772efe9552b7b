// Parses arbitrary bytes as TDF text. Syntax errors come back from TryParse instead
// of ending the process, so every input runs through the builder and the getters.
#include "gamefs/tdffile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TdfFile file;
  std::string error;
  if (!file.TryParse(reinterpret_cast<const char*>(data), int64_t(size), "fuzz.tdf", &error))
    return 0;
  // Walk every section and read every field through each getter.
  std::vector<const TdfNode*> pending{file.GetRoot()};
  char buffer[16];
  while (!pending.empty()) {
    const TdfNode* node = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < node->GetValueCount(); ++i) {
      const char* key = node->GetKey(i);
      node->GetInt(key, 0);
      node->GetFixed(key, 0);
      node->GetColor(key, nullptr);
      node->GetBool(key, false);
      node->GetString(buffer, key, int32_t(sizeof buffer), nullptr);
    }
    for (int32_t i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
  }
  return 0;
}
