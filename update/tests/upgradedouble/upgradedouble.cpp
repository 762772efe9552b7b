// A stand-in for the outside patch library libupgrade.so, for the update
// library's tests. It is built in three variants: complete, without
// LoadErrorString (UPGRADE_DOUBLE_WITHOUT_ERROR_STRING), and one that does
// not load (UPGRADE_DOUBLE_UNLOADABLE: it needs a symbol nothing defines).
//
// Its patch format is trivial: a first line "UPGRADE-DOUBLE-PATCH", then per
// file a line "replace <name> <size>" and that many bytes, or a line
// "delete <name>"; each file is written or deleted below the folder the
// call names.
//
// A script named by UPGRADE_DOUBLE_SCRIPT changes what the calls do, one
// instruction per line:
//   status <number> <text>           PatchFiles calls the status callback
//   progress <done> <total> <pct>    PatchFiles calls the progress callback
//   return <code>                    PatchFiles returns code, applying nothing
//   restart <code>                   PatchFilesWithRestart returns code
//   error <code> <text>              LoadErrorString's text for code
// Every call is logged, one line each, to the file UPGRADE_DOUBLE_LOG names.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "update/model/nyraupgrade.h"

#ifdef UPGRADE_DOUBLE_UNLOADABLE
extern "C" int upgradeDoubleSymbolThatNothingDefines();
#endif

namespace {

struct Instruction {
  std::string verb;
  int a = 0, b = 0, c = 0;
  std::string text;
};

std::vector<Instruction> script() {
  std::vector<Instruction> instructions;
  const char* file = std::getenv("UPGRADE_DOUBLE_SCRIPT");
  if (!file) return instructions;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Instruction instruction;
    words >> instruction.verb >> instruction.a;
    if (instruction.verb == "progress") words >> instruction.b >> instruction.c;
    std::getline(words >> std::ws, instruction.text);
    instructions.push_back(instruction);
  }
  return instructions;
}

void log(const std::string& line) {
  if (const char* file = std::getenv("UPGRADE_DOUBLE_LOG"))
    std::ofstream(file, std::ios::app) << line << "\n";
}

// Writes the patch's files below folder: 0, or 1 for a patch it cannot read
// or a name it refuses, 2 when a file cannot be written; 5 when the progress
// callback says stop.
int apply(const char* patchFile, const char* folder, NyraPatchProgressCallback progress,
          void* context) {
  std::ifstream in(patchFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string magic = "UPGRADE-DOUBLE-PATCH\n";
  if (bytes.compare(0, magic.size(), magic) != 0) return 1;
  struct Change {
    std::string name;
    bool deletes;
    std::string data;
  };
  std::vector<Change> files;
  size_t at = magic.size();
  while (at < bytes.size()) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string::npos) return 1;
    std::istringstream header(bytes.substr(at, end - at));
    std::string verb, name;
    size_t size = 0;
    if (!(header >> verb >> name) || (verb != "replace" && verb != "delete") ||
        (verb == "replace" && (!(header >> size) || size > bytes.size() - end - 1)) ||
        name.find("..") != std::string::npos || name[0] == '/')
      return 1;
    files.push_back({name, verb == "delete", bytes.substr(end + 1, size)});
    at = end + 1 + size;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = std::string(folder) + "/" + files[i].name;
    if (files[i].deletes) {
      if (std::remove(path.c_str()) != 0) return 2;
    } else {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << files[i].data;
      if (!out) return 2;
    }
    const int done = int(i + 1), total = int(files.size());
    if (progress && !progress(done, total, done * 100 / total, context)) return 5;
  }
  return 0;
}

}  // namespace

extern "C" {

int PatchFiles(const char* patchFile, const char* folder, NyraPatchProgressCallback progress,
               NyraPatchStatusCallback status, void* context) {
#ifdef UPGRADE_DOUBLE_UNLOADABLE
  upgradeDoubleSymbolThatNothingDefines();
#endif
  log(std::string("PatchFiles ") + patchFile + " " + folder);
  for (const Instruction& step : script()) {
    if (step.verb == "status" && !status(step.a, step.text.c_str(), context)) return 5;
    if (step.verb == "progress" && !progress(step.a, step.b, step.c, context)) return 5;
    if (step.verb == "return") return step.a;
  }
  return apply(patchFile, folder, progress, context);
}

int PatchFilesWithRestart(const NyraFilePair* pairs, int count, const char* restartCommandLine) {
  log("PatchFilesWithRestart " + std::to_string(count) + " " + restartCommandLine);
  for (int i = 0; i < count; ++i) log(std::string("pair ") + pairs[i].path + " " + pairs[i].folder);
  for (const Instruction& step : script())
    if (step.verb == "restart") return step.a;
  return 0;
}

#ifndef UPGRADE_DOUBLE_WITHOUT_ERROR_STRING
int LoadErrorString(int code, char* buffer, int size) {
  for (const Instruction& step : script())
    if (step.verb == "error" && step.a == code) {
      std::snprintf(buffer, size_t(size), "%s", step.text.c_str());
      return 1;
    }
  return 0;
}
#endif

}  // extern "C"
