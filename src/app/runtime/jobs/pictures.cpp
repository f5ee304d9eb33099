#include "app/runtime/jobs/pictures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "app/runtime/jobs/backend.hpp"
#include "assets/pictures.hpp"
#include "common/log.hpp"

namespace qm::app::jobs {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// The head check's answer: the address as the profile gave it, and new bytes decoded here, off the GUI thread.
// Bytes that are no picture count as a failed download, so that the picture in use stays.
Result<AvatarCheckResult, api::ApiError> player_head(const api::ApiClient& c, const fx::CheckPlayerHead& e) {
    auto fetched = c.fetch_image_if_modified(e.head_url, e.etag);
    if (!fetched) return err(std::move(fetched).error());
    AvatarCheckResult result{e.head_url, std::move(fetched->bytes), std::move(fetched->etag), std::nullopt};
    if (result.bytes) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(result.bytes->data());
        result.picture = ui::ImageHandle::from_bytes({data, result.bytes->size()});
        if (!result.picture) {
            log.warn(fmt::format("Head picture from {} is not a picture", e.head_url));
            return err(api::ApiError::connection());
        }
    }
    return result;
}

// One content picture, decoded here so that the GUI thread only files the handle. A built-in picture needs no
// request; bytes that do not decode are a failed download like any other.
msg::ContentImageLoaded content_picture(const api::ApiClient& client, const std::string& address) {
    msg::ContentImageLoaded answer{address, err(api::ApiError::connection())};
    if (auto builtin = assets::legacy_content_image(address)) {
        answer.result = std::move(*builtin);
        return answer;
    }
    auto bytes = client.fetch_bytes(address);
    if (!bytes) {
        answer.result = err(std::move(bytes).error());
        return answer;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    if (auto picture = ui::ImageHandle::from_bytes(std::span(data, bytes->size()))) answer.result = std::move(*picture);
    return answer;
}

// The pictures of one call on a thread of their own, at most kPictureDownloadsAtOnce at a time on one client,
// each answer sent as its download ends. The downloads run on threads of this stream, not on the pool for
// blocking work: with a few of those, streams waiting there for their own downloads would stall every
// back-end call. No client, no answer.
ui::Task content_pictures(const fx::LoadContentImages& e, const api::ClientOptions& clients) {
    return ui::Task::long_stream([e, clients](const ui::Sink& sink) {
        auto client = api::ApiClient::create(e.base_url, clients);
        if (!client) return;
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            while (!sink.stop_token().stop_requested()) {
                const std::size_t i = next++;
                if (i >= e.addresses.size()) return;
                try {
                    sink(to_ui(content_picture(*client, e.addresses[i])));
                } catch (const std::exception&) {
                    sink(to_ui(msg::ContentImageLoaded{e.addresses[i], err(api::ApiError::connection())}));
                }
            }
        };
        std::vector<std::thread> helpers;
        const std::size_t at_once = std::min(fx::kPictureDownloadsAtOnce, e.addresses.size());
        for (std::size_t k = 1; k < at_once; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer at once; this thread still downloads them all
            }
        }
        work();
        for (auto& t : helpers) t.join();
    });
}

}  // namespace

ui::Task run(const fx::CheckPlayerHead& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients, player_head);
}

ui::Task run(const fx::LoadContentImages& e, const Context& context) { return content_pictures(e, context.clients); }

}  // namespace qm::app::jobs
