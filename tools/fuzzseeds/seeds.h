#pragma once
// The parts of the seed writer: each fills one harness's corpus folder.
#include <filesystem>
#include <string_view>

namespace fuzzseeds {

namespace fs = std::filesystem;

// Writes one seed file; false when it cannot be written.
bool WriteSeed(const fs::path& path, std::string_view bytes);

// Captured from the test peers (peers.cpp).
bool CaptureHttpAnswers(const fs::path& scratch, const fs::path& corpus);
bool CaptureFtpReplies(const fs::path& scratch, const fs::path& corpus);
// Answers the test servers of the HTTP transfer's tests give.
bool WriteScriptedHttpAnswers(const fs::path& corpus);

// Made by the project's writers and signed with the committed test keys
// (writers.cpp). `root` is the repository, where the keys lie.
bool WriteSignedArchives(const fs::path& root, const fs::path& scratch, const fs::path& corpus);
bool WriteSignedFiles(const fs::path& root, const fs::path& corpus);
bool WriteSignedMetamaps(const fs::path& root, const fs::path& corpus);
bool WriteListingSeeds(const fs::path& scratch, const fs::path& corpus);
bool WriteTextureSeeds(const fs::path& corpus);
// Needs the framework started; changes the current folder.
bool WriteMapSeeds(const fs::path& root, const fs::path& scratch, const fs::path& packages,
                   const fs::path& texts);

}  // namespace fuzzseeds
