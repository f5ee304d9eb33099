// Owners of libcurl's handles, for the code of this module only: every handle is freed by its owner, none is
// passed around bare.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace qm::http::curl {

// Initialises libcurl once per process (before the first handle of any kind).
void global_init();

struct EasyCleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ShareCleanup {
    void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
struct UrlCleanup {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct StringFree {
    void operator()(char* p) const { curl_free(p); }
};

using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Share = std::unique_ptr<CURLSH, ShareCleanup>;
using Url = std::unique_ptr<CURLU, UrlCleanup>;
using String = std::unique_ptr<char, StringFree>;

// A list of header lines, as CURLOPT_HTTPHEADER takes it.
class HeaderList {
public:
    // False when libcurl could not store the line (out of memory); the list is unchanged then.
    bool append(const std::string& line) {
        curl_slist* longer = curl_slist_append(head_.get(), line.c_str());
        if (!longer) return false;
        head_.release();
        head_.reset(longer);
        return true;
    }
    curl_slist* get() const { return head_.get(); }

private:
    std::unique_ptr<curl_slist, ListFree> head_;
};

// One part of a parsed URL; nothing when it is absent.
inline std::optional<std::string> url_part(const Url& u, CURLUPart part, unsigned int flags = 0) {
    char* p = nullptr;
    if (curl_url_get(u.get(), part, &p, flags) != CURLUE_OK || !p) return std::nullopt;
    String owned(p);
    return std::string(owned.get());
}

}  // namespace qm::http::curl
