/*
 * Opens documents by trying the desktop's opener first. Failing that, it looks up the registered
 * class program in the settings store and turns each outcome into a launch result compared against
 * kNoAssociation. When neither way starts anything, a message box reports the result. The help
 * page routine resolves a base address from settings, writing it back when missing, and opens base
 * plus page through the same path with the ".htm" class.
 */
#include "support/shell.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/messagebox.h"
#include "platform/os/registry.h"
#include "platform/os/spawn.h"
#include "support/registrykey.h"
#include "support/vendrakfile.h"

namespace {

// Launch results as callers compare them: above 31 means started.
constexpr int kStarted = 42;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

constexpr const char* kDefaultDocumentationServer = "http://docs.vendrak.invalid";
constexpr size_t kMaxClassName = 499;
constexpr size_t kMaxCommand = 999;

// No process at all, or exit code 2, gives kFileNotFound; exit code 0 gives kStarted; any other
// exit code gives kNoAssociation.
int openWithDesktop(const std::string& document) {
  const std::optional<int> exitCode = os::runProcess("xdg-open", {document});
  if (!exitCode) return kFileNotFound;
  if (*exitCode == 0) return kStarted;
  return *exitCode == 2 ? kFileNotFound : kNoAssociation;
}

// Reads the key's unnamed default value. A missing, empty or over-long value counts as no value.
std::optional<std::string> classesValue(const std::string& key, size_t maxLength) {
  const std::optional<os::RegistryKey> registry =
      os::RegistryKey::open("Software\\Classes\\" + key);
  if (!registry) return std::nullopt;
  std::optional<std::string> text = registry->string("");
  if (!text || text->empty() || text->size() > maxLength) return std::nullopt;
  return text;
}

// The program part of a command: the quoted text when it starts with a quote,
// else up to the first blank.
std::string programOf(const std::string& command) {
  // The command is never empty here, because classesValue rejects empty text. "\"/opt/a b/app\"
  // %1" gives "/opt/a b/app", "app %1" gives "app", and an unclosed quote takes the rest.
  if (command.front() == '"') {
    const size_t close = command.find('"', 1);
    return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return command.substr(0, command.find(' '));
}

// The class key's default value names a class, and that class's open command supplies only its
// program. The rest of the command is dropped, and the document, when there is one, becomes the
// single argument.
int openWithClassProgram(const std::string& document, const std::string& classKey) {
  const std::optional<std::string> className = classesValue(classKey, kMaxClassName);
  if (!className) return kNoAssociation;
  const std::optional<std::string> command =
      classesValue(*className + "\\shell\\open\\command", kMaxCommand);
  if (!command) return kNoAssociation;
  std::vector<std::string> arguments;
  if (!document.empty()) arguments.push_back(document);
  const std::optional<int> pid = os::spawnProcess(programOf(*command), arguments);
  if (!pid) return kFileNotFound;
  // The program runs on its own; a waiter collects its exit status.
  std::thread([child = *pid] { os::waitProcess(child); }).detach();
  return kStarted;
}

}  // namespace

int Vendrak_ShellOpen(const char* document, const char* classKey) {
  const std::string file = document != nullptr ? document : "";
  // With no document, the result stays 0, which is at or below kNoAssociation, so only the class
  // program is tried.
  int result = 0;
  if (!file.empty()) result = openWithDesktop(file);
  if (result <= kNoAssociation) {
    std::string key = classKey != nullptr ? classKey : "";
    // Without a class key, the document's extension from Vendrak_GetExtension serves as the key.
    if (key.empty() && !file.empty()) key = Vendrak_GetExtension(file.c_str());
    if (!key.empty()) result = openWithClassProgram(file, key);
  }
  if (result <= kNoAssociation) {
    char text[1200];
    // snprintf cuts a long document name to fit the buffer.
    std::snprintf(text, sizeof text, "Cannot start %s. ShellExecute result is %d", file.c_str(),
                  result);
    os::messageBox(text, "Vendrak", os::kButtonsOk);
  }
  return result;
}

void Vendrak_ShowHelpPage(const char* page) {
  const char* server = std::getenv("VENDRAK_DOCUMENTATION_SERVER");
  const std::string fallback =
      std::string(server != nullptr && *server != '\0' ? server : kDefaultDocumentationServer) +
      "/programming/";
  char base[1000];
  bool stored = false;
  {
    CVendrakRegistryKey web(true, "Web", VENDRAK_LIBRARY_GROUP);
    // ReadString puts the fallback into base when nothing suitable is stored, so base holds an
    // address either way.
    stored = web.ReadString("DocumentationURL", base, sizeof base, fallback.c_str());
  }
  if (!stored) {
    // Written back so that the address can be edited; the key may not exist
    // yet, so it is created for writing.
    CVendrakRegistryKey web(false, "Web", VENDRAK_LIBRARY_GROUP);
    web.WriteString("DocumentationURL", base);
  }
  // The page is appended with no separator, so it relies on the base ending in a slash, as the
  // fallback does with "/programming/".
  Vendrak_ShellOpen((std::string(base) + (page != nullptr ? page : "")).c_str(), ".htm");
}
