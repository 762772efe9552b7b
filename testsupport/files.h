#pragma once
// Whole-file reads and writes for tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The whole file; empty when it does not open.
std::vector<uint8_t> readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);

// Replaces the file (its folders are created first).
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

std::vector<uint8_t> bytesOf(const std::string& text);

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& folder);
// Everything below a folder, files and folders, by its path from the folder, sorted.
std::vector<std::string> treeNames(const std::filesystem::path& folder);

}  // namespace testsupport
