#pragma once
// The game engine's file system. These are its archive-level operations: packing a
// folder into a QOVA archive, signing one, and the helpers both share, plus the
// wildcard matcher used inside archives. All paths are in the system's Windows form.
#include <cstdint>
#include <vector>

namespace os {
class File;
}
struct QovaHeader;

// Called once with (0, 0) before packing starts and after every packed file.
using QovaPackProgress = void (*)(int32_t filesPacked, int64_t bytesPacked);

class QovaFileSystem
{
public:
    // Packs the folder tree into a new archive (pack type 0 raw, 1 LZ77, 2 zlib).
    // With includeCount > 0 only files whose full path (folder, backslash, name, as
    // the walk builds it) equals an include path without regard to case are packed;
    // folders are always recorded. Returns 1, or 0 on any failure, in which case no
    // archive is left behind and a file already at archivePath stays as it was.
    static int32_t Pack(const char* folder, const char* archivePath, QovaPackProgress progress,
                        int32_t packType, int32_t includeCount, const char* const* includeList);
    // Signs an archive in place with a private key file; false leaves it unchanged.
    static bool Sign(const char* archivePath, const char* privateKeyFile);
    // Appends the archive's signed part (header bytes 8 to 27 and the stored
    // directory) to the buffer; false when it cannot be read or the header is wrong.
    static bool ReadSignedPart(const char* archivePath, std::vector<uint8_t>& buffer);
    static bool CheckHeader(const QovaHeader& header);
    // Writes the trailer with the current local year at the file's position.
    static bool WriteTrailer(os::File& file);

    // Case-insensitive '*' and '?' matching as archives use it.
    static bool MatchWildcard(const char* name, const char* pattern);
};
