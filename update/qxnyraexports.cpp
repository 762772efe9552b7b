// The exported C interface of libqxnyra.so. Every export runs its behaviour
// behind an exception barrier and hands the library's error number to the
// host through errno. The version script qxnyra.map exports these sixteen
// names and nothing else.

#include <ace/Init_ACE.h>

#include <cerrno>
#include <new>

#include "update/nyraerrors.h"
#include "update/nyralibrary.h"
#include "update/nyraresult.h"
#include "update/qxnyra.h"

namespace {

template <typename Call>
int exportCall(Call call) {
  int result;
  try {
    result = call(NyraLibrary::instance());
  } catch (const std::bad_alloc&) {
    setNyraErrorNumber(NyraError::kNoMemory);
    result = kNyraFailed;
  } catch (...) {
    setNyraErrorNumber(NyraError::kInvalid);
    result = kNyraFailed;
  }
  errno = nyraErrorNumber();
  return result;
}

// ACE's framework is set up once, when the library is loaded. The library is
// linked with -z nodelete, so the matching shutdown runs at process exit. A
// host that exits without QXNyra_Destroy may leave a run going: it is
// canceled and its worker threads end before ACE goes away under them.
__attribute__((constructor)) void onLibraryLoad() {
  ACE::init();
}
__attribute__((destructor)) void onLibraryUnload() {
  NyraLibrary::instance().unload();
  ACE::fini();
}

}  // namespace

extern "C" {

int QXNyra_Cancel(void) {
  return exportCall([](NyraLibrary& library) { return library.cancel(); });
}

int QXNyra_Destroy(void) {
  return exportCall([](NyraLibrary& library) { return library.destroy(); });
}

int QXNyra_GetDLLVersion(void) {
  return exportCall([](NyraLibrary& library) { return library.getDllVersion(); });
}

int QXNyra_GetNyraVersion(char* buffer, int* length) {
  return exportCall([=](NyraLibrary& library) { return library.getNyraVersion(buffer, length); });
}

int QXNyra_GetPackageAttention(char* buffer, int* length) {
  return exportCall(
      [=](NyraLibrary& library) { return library.getPackageAttention(buffer, length); });
}

int QXNyra_Initialize(void) {
  return exportCall([](NyraLibrary& library) { return library.initialize(); });
}

int QXNyra_ResetLocalVerifies(void) {
  return exportCall([](NyraLibrary& library) { return library.resetLocalVerifies(); });
}

int QXNyra_SetLocalRootPath(const char* path) {
  return exportCall([=](NyraLibrary& library) { return library.setLocalRootPath(path); });
}

int QXNyra_SetPackageName(const char* name) {
  return exportCall([=](NyraLibrary& library) { return library.setPackageName(name); });
}

int QXNyra_SetPackageVersion(const char* version) {
  return exportCall([=](NyraLibrary& library) { return library.setPackageVersion(version); });
}

int QXNyra_SetProgressMonitorCallback(NyraProgressCallback fn, int user) {
  return exportCall(
      [=](NyraLibrary& library) { return library.setProgressMonitorCallback(fn, user); });
}

int QXNyra_SetRestartCommandLine(const char* commandLine) {
  return exportCall(
      [=](NyraLibrary& library) { return library.setRestartCommandLine(commandLine); });
}

int QXNyra_SetServerPriority(const char* server) {
  return exportCall([=](NyraLibrary& library) { return library.setServerPriority(server); });
}

int QXNyra_SetSourceURI(const char* uri) {
  return exportCall([=](NyraLibrary& library) { return library.setSourceUri(uri); });
}

int QXNyra_UpdatePackage(int checkOnly) {
  return exportCall([=](NyraLibrary& library) { return library.updatePackage(checkOnly, false); });
}

int QXNyra_UpdatePackageSync(int checkOnly) {
  return exportCall([=](NyraLibrary& library) { return library.updatePackage(checkOnly, true); });
}

}  // extern "C"
