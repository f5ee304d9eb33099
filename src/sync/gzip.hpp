// gzip data: the test for its magic bytes, the decompression of one member with a cap on what it may give,
// and the in-place unpacking of a compressed server list ("servers.dat"), which the download, the mirror and
// the preparation of the build folder all do with the same cap.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::sync {

// The most a compressed "servers.dat" may unpack to: a server list is a few kilobytes, so a larger result is a
// damaged or hostile file (a megabyte of gzip can unpack to a gigabyte), and the file is left as it is.
inline constexpr std::size_t kMaxServersDatBytes = 8 * 1024 * 1024;

// True when the data begins with the gzip magic bytes 1F 8B.
bool has_gzip_magic(std::string_view data);

struct GunzipError {
    bool too_large = false;  // the stream would give more than the cap; otherwise it is damaged or cut short
    std::string text;        // zlib's description, or the cap for `too_large`
};

// The decompressed bytes of the first gzip member, when they are at most `max_bytes`; decoding stops as soon
// as the cap is passed, so memory use stays bounded by it.
Result<std::string, GunzipError> gunzip(std::string_view data, std::size_t max_bytes);

// What `gunzip_file_in_place` did.
struct GzipFileOutcome {
    enum class Kind {
        NotGzip,      // missing, unreadable, one byte or less, or no magic bytes: left alone
        Unpacked,     // replaced by its decompressed bytes
        Damaged,      // gzip data that does not decode: left alone
        TooLarge,     // would unpack to more than kMaxServersDatBytes (or is larger itself): left alone
        WriteFailed,  // the decompressed bytes could not replace the file: left alone
    };
    Kind kind = Kind::NotGzip;
    std::size_t size = 0;  // Unpacked: the decompressed size
    std::string error;     // Damaged, WriteFailed: the description
};

// Unpacks the file in place when it begins with the gzip magic bytes and unpacks to at most
// kMaxServersDatBytes: the new bytes go into `temporary` (a new file beside it), which is flushed and renamed
// over the file. Anything that goes wrong leaves the file as it was and no temporary file. Logs nothing.
GzipFileOutcome gunzip_file_in_place(const std::filesystem::path& file, const std::filesystem::path& temporary);

}  // namespace qm::sync
