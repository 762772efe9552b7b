/* The update library's interface for host programs. A host loads
   libqxnyra.so, names the package, its installed version, the local root and
   the source address, registers a progress callback and starts an update.

   Results: 1 success, 7 not initialised or busy, 0 failure with errno set to
   the library's error number; the update calls also give 2 (update in
   progress), 3 (package update needed), 4 (bootstrap update needed),
   5 (map not loaded), 8 (no usable source) and 14 (postverify failed). */
#ifndef QXNYRA_H
#define QXNYRA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called for every progress report, on whichever thread reports, so it must
   be reentrant. The pointers are valid during the call only. Answering 0
   cancels the run. */
typedef unsigned char (*NyraProgressCallback)(int user, const char* name, int* code, int* value,
                                              char* flag, const char* text);

int QXNyra_Cancel(void);
int QXNyra_Destroy(void);
int QXNyra_GetDLLVersion(void);
int QXNyra_GetNyraVersion(char* buffer, int* length);
int QXNyra_GetPackageAttention(char* buffer, int* length);
int QXNyra_Initialize(void);
int QXNyra_ResetLocalVerifies(void);
int QXNyra_SetLocalRootPath(const char* path);
int QXNyra_SetPackageName(const char* name);
int QXNyra_SetPackageVersion(const char* version);
int QXNyra_SetProgressMonitorCallback(NyraProgressCallback fn, int user);
int QXNyra_SetRestartCommandLine(const char* commandLine);
int QXNyra_SetServerPriority(const char* server);
int QXNyra_SetSourceURI(const char* uri);
int QXNyra_UpdatePackage(int checkOnly);
int QXNyra_UpdatePackageSync(int checkOnly);

#ifdef __cplusplus
}
#endif

#endif
