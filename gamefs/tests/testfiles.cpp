/*
 * Implements the file-test helpers: a per-test scratch folder, whole-file byte reads and writes,
 * seeded noise, fixture and peer-script paths, and running python3 with its output captured.
 */
#include "testfiles.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

extern char** environ;

namespace gamefstest {

ScratchFolder::ScratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterized test names contain '/', which would otherwise create nested folders.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (char& c : name)
    if (c == '/') c = '_';
  // The process id keeps two runs of the same test apart, and remove_all clears anything an
  // earlier run with that id left behind.
  m_path = std::filesystem::path(VENDRAK_TEST_BINARY_DIR) / "scratch" /
           (name + "." + std::to_string(::getpid()));
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  // A file that does not open reads as an empty vector.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> noise(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  // Seed 0 still gives a nonzero start. That matters because the shift-xor steps keep a zero state
  // at zero.
  uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Each byte takes bits 11 to 18 of the state.
    b = uint8_t(state >> 11);
  }
  return bytes;
}

std::string fixture(const std::string& name) {
  return std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/data/" + name;
}

std::string peerScript(const std::string& name) {
  return std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/peers/" + name;
}

int runPython(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<std::string> all{"/usr/bin/python3"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers stay valid while `all` is alive and unchanged.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the pipe, and its copy of the read end is closed. Standard
  // error is not captured.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) *output = text;
  // Death by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gamefstest
