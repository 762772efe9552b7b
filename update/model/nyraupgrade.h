/* The outside patch library libupgrade.so as the update library calls it:
   three C exports, bound by name when a patch or bootstrap is applied. A
   build of the patch library (and the tests' stand-in for it) includes this
   header. Paths passed are the system's own (Linux) paths. */
#ifndef NYRA_UPGRADE_H
#define NYRA_UPGRADE_H

#ifdef __cplusplus
extern "C" {
#endif

/* A file for the restart call and the folder it belongs to. */
typedef struct NyraFilePair {
  const char* path;
  const char* folder;
} NyraFilePair;

/* Both callbacks answer non-zero to go on and 0 to stop the patch. */
typedef int (*NyraPatchProgressCallback)(int completed, int total, int percent, void* context);
typedef int (*NyraPatchStatusCallback)(int statusNumber, const char* text, void* context);

/* 0 applied, 5 canceled, any other value an error code. */
typedef int (*NyraPatchFilesFunction)(const char* patchFile, const char* folder,
                                      NyraPatchProgressCallback progress,
                                      NyraPatchStatusCallback status, void* context);
/* 0 accepted (applied after the host ends), any other value an error code. */
typedef int (*NyraPatchFilesWithRestartFunction)(const NyraFilePair* pairs, int count,
                                                 const char* restartCommandLine);
/* Non-zero when it wrote a text for the code into buffer (size bytes). */
typedef int (*NyraLoadErrorStringFunction)(int code, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
