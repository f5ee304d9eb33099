#include "app/runtime/effect_runner.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "app/runtime/folder_picker.hpp"
#include "app/runtime/jobs/local_work.hpp"
#include "app/runtime/jobs/update_tasks.hpp"
#include "assets/pictures.hpp"
#include "common/log.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// A back-end call: a client of its own for `base_url` (with the bearer token when one is given), the call, and
// the effect's answer. A throwing job answers as an unreachable back end does.
// `finish` completes a successful call's answer (nothing by default).
template <class E, class Call, class Finish = void (*)(Message&)>
ui::Task backend(const E& effect, std::string base_url, std::optional<std::string> token,
                 const api::ClientOptions& clients, Call call, Finish finish = [](Message&) {}) {
    return ui::Task::perform_blocking(
        [effect, base_url = std::move(base_url), token = std::move(token), clients, call, finish]() -> ui::Message {
            auto client = api::ApiClient::create(base_url, clients);
            if (!client) return to_ui(effect.answer(err(std::move(client).error())));
            Message answer = token ? effect.answer(call(std::move(*client).with_auth(*token), effect))
                                   : effect.answer(call(*client, effect));
            finish(answer);
            return to_ui(std::move(answer));
        },
        [effect](std::string) { return to_ui(effect.answer(err(api::ApiError::connection()))); });
}

// A sign-in's or a restore's answer with the player's cached head picture, read on the pool beside the call
// (no ports served: nothing to read).
auto with_cached_avatar(std::shared_ptr<jobs::LocalWork> local) {
    return [local = std::move(local)](Message& answer) {
        if (auto* finished = std::get_if<msg::AuthFinished>(&answer); finished && local)
            jobs::read_cached_avatar(*finished, *local);
    };
}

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

// The offset of a news page; a page beyond the last representable offset asks for that offset.
std::uint64_t news_offset(std::uint64_t page) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return page > kMax / fx::kNewsPageSize ? kMax : page * fx::kNewsPageSize;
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

ui::Task widget(ui::WidgetOperation op) {
    using Kind = ui::WidgetOperation::Kind;
    switch (op.kind) {
        case Kind::Focus: return ui::Task::focus(std::move(op.id));
        case Kind::FocusNext: return ui::Task::focus_next();
        case Kind::FocusPrevious: return ui::Task::focus_previous();
        case Kind::Unfocus: return ui::Task::unfocus();
        case Kind::ScrollBy: return ui::Task::scroll_by(std::move(op.id), op.amount);
        case Kind::SnapTo: return ui::Task::snap_to(std::move(op.id), op.amount);
    }
    return {};
}

// How often the stream of a launch looks whether the program is ending while it waits for the next event.
constexpr std::chrono::milliseconds kLaunchStopCheck{100};

struct Effects {
    const api::ClientOptions& clients;
    const runner::LaunchStages& stages;
    const config::DataFolders& folders;
    const std::shared_ptr<jobs::LocalWork>& local;

    // The local work, through the ports the runner serves (LauncherApp hands it its own).
    template <jobs::Local E>
    ui::Task operator()(const E& e) const {
        if (!local) {
            log.error(fmt::format("No ports for the local work: {} not run", fmt::streamed(fx::Effect(e))));
            return {};
        }
        return jobs::run(e, local);
    }

    ui::Task operator()(const fx::Resume& e) const {
        // The session's own client token, not the one of the settings: the session may come from another install.
        return backend(e, e.settings.normalized_api_url(), std::nullopt, clients,
                       [](const api::ApiClient& c, const fx::Resume& r) {
                           return c.refresh(r.session.refresh_token, r.session.metadata.client_token);
                       },
                       with_cached_avatar(local));
    }
    ui::Task operator()(const fx::FetchServers& e) const {
        return backend(e, e.base_url, e.access_token, clients,
                       [](const api::ApiClient& c, const fx::FetchServers&) { return c.get_servers(); });
    }
    ui::Task operator()(const fx::FetchDashboardNews& e) const {
        return backend(e, e.base_url, std::nullopt, clients, [](const api::ApiClient& c, const fx::FetchDashboardNews&) {
            return c.get_news(fx::kDashboardNewsLimit, 0);
        });
    }
    ui::Task operator()(const fx::CheckForUpdate& e) const {
        return ui::Task::perform_blocking(
            [url = e.base_url, clients = clients]() -> ui::Message {
                return to_ui(fx::CheckForUpdate::answer(update_check_task(url, clients)));
            },
            [](std::string text) { return to_ui(fx::CheckForUpdate::answer(err(std::move(text)))); });
    }
    // None of the account calls carries the player's bearer token.
    ui::Task operator()(const fx::SignIn& e) const {
        return backend(
            e, e.base_url, std::nullopt, clients,
            [](const api::ApiClient& c, const fx::SignIn& s) { return c.login(s.username, s.password, s.client_token); },
            with_cached_avatar(local));
    }
    ui::Task operator()(const fx::SignOut& e) const {
        return backend(e, e.base_url, std::nullopt, clients,
                       [](const api::ApiClient& c, const fx::SignOut& s) { return c.logout(s.refresh_token); });
    }
    ui::Task operator()(const fx::CheckPlayerHead& e) const {
        return backend(e, e.base_url, std::nullopt, clients, player_head);
    }
    ui::Task operator()(const fx::RefreshForLaunch& e) const {
        return backend(e, e.base_url, std::nullopt, clients, [](const api::ApiClient& c, const fx::RefreshForLaunch& r) {
            return c.refresh(r.refresh_token, r.client_token);
        });
    }
    ui::Task operator()(const fx::FetchServerDetail& e) const {
        return backend(e, e.base_url, e.access_token, clients,
                       [](const api::ApiClient& c, const fx::FetchServerDetail& d) { return c.get_server_detail(d.slug); });
    }
    ui::Task operator()(const fx::FetchNewsPage& e) const {
        return backend(e, e.base_url, std::nullopt, clients, [](const api::ApiClient& c, const fx::FetchNewsPage& p) {
            return c.get_news(fx::kNewsPageSize, news_offset(p.page));
        });
    }
    ui::Task operator()(const fx::FetchNewsArticle& e) const {
        return backend(e, e.base_url, std::nullopt, clients,
                       [](const api::ApiClient& c, const fx::FetchNewsArticle& a) { return c.get_news_article(a.slug); });
    }
    ui::Task operator()(const fx::FetchMonitoring& e) const {
        return backend(e, e.base_url, std::nullopt, clients,
                       [](const api::ApiClient& c, const fx::FetchMonitoring&) { return c.get_monitoring(); });
    }
    ui::Task operator()(const fx::LoadContentImages& e) const { return content_pictures(e, clients); }
    ui::Task operator()(const fx::QueryLatestWindow&) const {
        return ui::Task::window_info(
            [](const ui::WindowInfo& info) { return to_ui(fx::QueryLatestWindow::answer(info.id)); });
    }
    ui::Task operator()(const fx::QueryScaleFactor&) const {
        return ui::Task::window_info(
            [](const ui::WindowInfo& info) { return to_ui(fx::QueryScaleFactor::answer(info.scale_factor)); });
    }
    ui::Task operator()(const fx::DownloadUpdate& e) const {
        // A download can outlast the blocking pool's patience; a stop of the program ends it between pieces.
        return ui::Task::long_stream(
            [e, clients = clients](const ui::Sink& sink) {
                updater::DownloadOptions options;
                options.stop = sink.stop_token();
                update_download_task(e.base_url, e.info, [&](Message m) { sink(to_ui(std::move(m))); }, clients,
                                     options);
            },
            [](std::string text) { return to_ui(fx::DownloadUpdate::answer(err(std::move(text)))); });
    }
    ui::Task operator()(const fx::CheckUpdateCandidate& e) const {
        return ui::Task::perform_blocking(
            [e]() -> ui::Message {
                return to_ui(fx::CheckUpdateCandidate::answer(update_health_check_task(e.candidate, e.md5)));
            },
            [](std::string text) { return to_ui(fx::CheckUpdateCandidate::answer(err(std::move(text)))); });
    }
    ui::Task operator()(const fx::LaunchPipeline& e) const {
        // The stream lasts as long as the game, so it has a thread of its own. When the program ends the
        // launch is cancelled and the stream returns at once: the exit waits for no stage and no game.
        return ui::Task::long_stream(
            [e, stages = stages, clients = clients](const ui::Sink& sink) mutable {
                runner::LaunchStream stream =
                    runner::start_launch_pipeline(e.params, e.cancel, std::move(stages), std::move(clients));
                const std::stop_token stop = sink.stop_token();
                while (!stop.stop_requested()) {
                    if (auto event = stream.next_for(kLaunchStopCheck)) sink(to_ui(e.answer(std::move(*event))));
                    else if (stream.finished()) break;
                }
                if (stop.stop_requested()) {
                    e.cancel->store(true, std::memory_order_relaxed);
                    return;
                }
                sink(to_ui(e.ended()));
            },
            [e](std::string) { return to_ui(e.ended()); });
    }
    ui::Task operator()(const fx::PickGameFolder&) const {
        // The dialog stays open as long as the player likes: the wait gets a thread of its own.
        return ui::Task::long_stream(
            [](const ui::Sink& sink) {
                auto folder = pick_folder(kGameFolderDialogTitle, sink.stop_token());
                sink(to_ui(fx::PickGameFolder::answer(std::move(folder))));
            },
            [](std::string) { return to_ui(fx::PickGameFolder::answer(std::nullopt)); });
    }
    ui::Task operator()(const fx::MoveGameFolder& e) const {
        // Every event on its own message, in order. When the program ends the stream is dropped, which stops
        // the move between two files.
        return ui::Task::long_stream(
            [e](const ui::Sink& sink) {
                using namespace std::chrono_literals;
                auto events = migration::start_game_dir_migration(e.from, e.to, e.data_dir);
                while (!sink.stop_token().stop_requested()) {
                    if (auto event = events.next_for(100ms)) sink(to_ui(fx::MoveGameFolder::answer(std::move(*event))));
                    else if (events.finished()) return;
                }
            },
            [](std::string error) {
                return to_ui(fx::MoveGameFolder::answer(migration::Finished{err(std::move(error))}));
            });
    }
    ui::Task operator()(const fx::SaveRecentServers& e) const {
        return ui::Task::perform_blocking(
            [servers = e.servers, folders = folders]() {
                return to_ui(fx::SaveRecentServers::answer(recent_servers::RecentServers::save(servers, folders)));
            },
            [](std::string error) { return to_ui(fx::SaveRecentServers::answer(err(std::move(error)))); });
    }
};

}  // namespace

void EffectRunner::serve(ports::Ports ports) { local_ = std::make_shared<jobs::LocalWork>(ports); }

ui::Task EffectRunner::run(Task task) const {
    std::vector<ui::Task> steps;
    for (auto& step : std::move(task).take_steps()) {
        steps.push_back(std::visit(
            [&](auto& s) -> ui::Task {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Task::Emit>) return ui::Task::done(to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Delay>) return ui::Task::delay(s.after, to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Window>) return ui::Task::window(s.command);
                else if constexpr (std::is_same_v<S, Task::Widget>) return widget(std::move(s.operation));
                else if constexpr (std::is_same_v<S, Task::ClipboardWrite>) return ui::Task::write_clipboard(std::move(s.text));
                else return std::visit(Effects{clients_, stages_, folders_, local_}, s);
            },
            step));
    }
    return ui::Task::batch(std::move(steps));
}

}  // namespace qm::app
