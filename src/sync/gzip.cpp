#include "sync/gzip.hpp"

#include <zlib.h>

#include <array>
#include <climits>

namespace qm::sync {

bool has_gzip_magic(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

Result<std::string, std::string> gunzip(std::string_view data) {
    if (data.size() > UINT_MAX) return err(std::string("input too large"));
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, nothing else.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return err(std::string("cannot start the decoder"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 64 * 1024> buffer;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended before the stream did
    }
    std::string message = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (rc == Z_STREAM_END) return out;
    if (rc == Z_OK || rc == Z_BUF_ERROR) return err(std::string("unexpected end of gzip data"));
    return err(message.empty() ? std::string(zError(rc)) : message);
}

}  // namespace qm::sync
