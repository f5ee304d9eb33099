/*
 * Decodes gzip data in memory and unpacks a compressed file in place, under one cap for both input
 * and output. gunzip_file_in_place loads the file through read_at_most, tests its first two bytes,
 * passes the buffer to gunzip and replaces the file last, so each earlier exit leaves it
 * untouched.
 */
#include "sync/gzip.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstdio>
#include <system_error>

#include "platform/durable_file.hpp"
#include "platform/plain_files.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

// The whole file when it holds at most `cap` bytes. Plain stdio: a stream would throw out of a read of a folder.
enum class Read { Done, TooLarge, Failed };
// The cap is tested after each chunk of up to 64 KiB is appended, so on TooLarge `out` already
// holds the start of the file, which the caller still needs for its magic test. Exactly `cap`
// bytes count as Done.
Read read_at_most(const fs::path& file, std::size_t cap, std::string& out) {
    std::FILE* f = platform::open_for_reading(file);
    if (!f) return Read::Failed;
    std::array<char, 64 * 1024> buffer;
    Read result = Read::Done;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        out.append(buffer.data(), n);
        if (out.size() > cap) {
            result = Read::TooLarge;
            break;
        }
    }
    // fread gives 0 at the end of the file and on an error alike; without ferror a partly read
    // file would pass as whole.
    if (result == Read::Done && std::ferror(f)) result = Read::Failed;
    std::fclose(f);
    return result;
}

}  // namespace

bool has_gzip_magic(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

Result<std::string, GunzipError> gunzip(std::string_view data, std::size_t max_bytes) {
    // zlib counts its input in a uInt, so the cast below would cut a longer buffer short.
    if (data.size() > UINT_MAX) return err(GunzipError{false, "input too large"});
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, nothing else.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return err(GunzipError{false, "cannot start the decoder"});
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 32 * 1024> buffer;
    int rc = Z_OK;
    bool too_large = false;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - z.avail_out;
        // Tested before the append, so `out` never passes the cap: with 8 MiB allowed and held,
        // one more byte ends the loop, while exactly 8 MiB passes.
        if (out.size() + produced > max_bytes) {
            too_large = true;
            break;
        }
        out.append(buffer.data(), produced);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended before the stream did
    }
    std::string message = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (too_large) return err(GunzipError{true, fmt::format("more than {} bytes unpacked", max_bytes)});
    if (rc == Z_STREAM_END) return out;
    // Only Z_STREAM_END shows that the member was decoded to its end; Z_BUF_ERROR here means
    // inflate ran out of input first.
    if (rc == Z_OK || rc == Z_BUF_ERROR) return err(GunzipError{false, "unexpected end of gzip data"});
    return err(GunzipError{false, message.empty() ? std::string(zError(rc)) : message});
}

GzipFileOutcome gunzip_file_in_place(const fs::path& file, const fs::path& temporary) {
    using Kind = GzipFileOutcome::Kind;
    // Deflate adds a few bytes per 64 KiB at most, so a file larger than the cap unpacks to more than it.
    std::string bytes;
    switch (read_at_most(file, kMaxServersDatBytes, bytes)) {
        case Read::Done: break;
        case Read::Failed: return {};
        case Read::TooLarge: return has_gzip_magic(bytes) ? GzipFileOutcome{Kind::TooLarge} : GzipFileOutcome{};
    }
    if (bytes.size() <= 1 || !has_gzip_magic(bytes)) return {};
    auto plain = gunzip(bytes, kMaxServersDatBytes);
    if (!plain) {
        if (plain.error().too_large) return {Kind::TooLarge};
        return {Kind::Damaged, 0, std::move(plain.error().text)};
    }
    if (auto ec = platform::replace_file_synced(file, temporary, *plain)) return {Kind::WriteFailed, 0, ec.message()};
    return {Kind::Unpacked, plain->size(), {}};
}

}  // namespace qm::sync
