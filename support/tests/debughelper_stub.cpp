// Stands in for the outside debug helper library: records the number it was
// called with in the file named by $DEBUG_HELPER_LOG.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void DebugFunc1(int32_t number) {
  const char* path = std::getenv("DEBUG_HELPER_LOG");
  if (path == nullptr) return;
  if (FILE* log = std::fopen(path, "w")) {
    std::fprintf(log, "%d", number);
    std::fclose(log);
  }
}
