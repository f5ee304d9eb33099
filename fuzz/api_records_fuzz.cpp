// Feeds arbitrary bytes to the readers of every back-end answer (the envelope around each record), as they
// arrive from the network: none of them may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "api/account_json.hpp"
#include "api/catalog_json.hpp"
#include "api/client.hpp"
#include "api/monitoring_json.hpp"
#include "api/news_json.hpp"
#include "api/storage_json.hpp"

namespace {

template <class T>
void try_read(const qm::json::Value& v) {
    auto r = qm::json::read<qm::api::ApiEnvelope<T>>(v);
    if (!r) (void)r.error().text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto v = qm::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    using namespace qm::api;
    try_read<std::vector<CatalogServerItem>>(*v);
    try_read<CatalogServerDetail>(*v);
    try_read<MonitoringSummary>(*v);
    try_read<NewsListResponse>(*v);
    try_read<NewsArticleItem>(*v);
    try_read<LauncherDownloads>(*v);
    try_read<StorageConfig>(*v);
    try_read<AuthResponse>(*v);
    try_read<qm::json::Value>(*v);
    return 0;
}
