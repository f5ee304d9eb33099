#include "assets/pictures.hpp"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "assets/builtin_pictures.hpp"
#include "assets/embedded.hpp"
#include "assets/picture_builders.hpp"

namespace qm::assets {
namespace {

// Every value below is built under the one-time guard of a function-local static, by whichever thread asks
// first (the others wait for it), and is never destroyed.

struct Frosted {
    ui::ImageHandle handle;
    PixelSize size;
};

Frosted frosted_from(const ui::ImageHandle& source, PixelSize box, float sigma) {
    ui::ImageHandle handle = build_frosted_handle(source.image(), box, sigma, Threads::warm_up());
    const PixelSize size = handle ? PixelSize{std::uint32_t(handle.image().width()), std::uint32_t(handle.image().height())}
                                  : PixelSize{};
    return {std::move(handle), size};
}

const Frosted& frosted_hero_value() {
    static const Frosted& value = *new Frosted(frosted_from(hero(), FROSTED_HERO_BOX, FROSTED_HERO_SIGMA));
    return value;
}

const Frosted& frosted_background_value() {
    static const Frosted& value =
        *new Frosted(frosted_from(background(), FROSTED_BACKGROUND_BOX, FROSTED_BACKGROUND_SIGMA));
    return value;
}

const FloatImage& logo_pixels() {
    static const FloatImage& value =
        *new FloatImage(premultiplied_pixels(decode_or_panic(embedded::logo_png(), "embedded logo must be a valid image")));
    return value;
}

ui::SvgHandle svg_of(std::span<const std::uint8_t> bytes) {
    return ui::SvgHandle::from_bytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()}).value_or(ui::SvgHandle{});
}

WindowRect window_rect(float window_width, float window_height, float x, float y, float width, float height) {
    return {window_width, window_height, x, y, width, height};
}

// The warm-up's two threads: one makes the frosted pictures, the frosted hero first, while the other decodes
// the rest and makes the welcome art, so the frosted hero does not wait for them. They are joined before the
// process ends (by app::run, and at exit), so that they never work while the libraries they use are torn down;
// a stop request ends each after the picture it is building.
struct WarmUp {
    std::once_flag started;
    std::atomic<bool> stop{false};
    std::mutex joining;
    std::vector<std::thread> threads;
};

WarmUp& warm_up_state() {
    static WarmUp& state = *new WarmUp();
    return state;
}

void run_steps(WarmUp& w, std::span<const std::function<void()>> steps) {
    for (const auto& step : steps) {
        if (w.stop) return;
        step();
    }
}

}  // namespace

void warm_up() {
    WarmUp& w = warm_up_state();
    std::call_once(w.started, [&w] {
        std::atexit(end_warm_up);
        try {
            w.threads.emplace_back([&w] {
                const std::function<void()> steps[] = {[] { frosted_hero(); }, [] { frosted_background(); }};
                run_steps(w, steps);
            });
            w.threads.emplace_back([&w] {
                const std::function<void()> steps[] = {[] { background(); }, [] { welcome_art(); }, [] { server_hero(); },
                                                        [] { logo_pixels(); }};
                run_steps(w, steps);
            });
        } catch (const std::system_error&) {
            // No thread to spare: every picture not yet started is then built on its first use instead.
        }
    });
}

void end_warm_up() {
    WarmUp& w = warm_up_state();
    w.stop = true;
    std::lock_guard lock(w.joining);
    for (auto& t : w.threads)
        if (t.joinable()) t.join();
}

ui::ImageHandle hero() {
    static const ui::ImageHandle& value =
        *new ui::ImageHandle(ui::ImageHandle::from_image(decode_or_panic(embedded::hero_png(), "embedded hero must be a valid image")));
    return value;
}

ui::ImageHandle background() {
    static const ui::ImageHandle& value = *new ui::ImageHandle(ui::ImageHandle::from_image(
        decode_or_panic(embedded::background_png(), "embedded background must be a valid image")));
    return value;
}

// A server picture that does not decode draws nothing; it stops nothing.
ui::ImageHandle server_hero() {
    static const ui::ImageHandle& value =
        *new ui::ImageHandle(ui::ImageHandle::from_bytes(embedded::server_hero_png()).value_or(ui::ImageHandle{}));
    return value;
}

ui::ImageHandle frosted_hero() { return frosted_hero_value().handle; }
ui::ImageHandle frosted_background() { return frosted_background_value().handle; }

ui::ImageHandle welcome_art() {
    static const ui::ImageHandle& value = *new ui::ImageHandle(to_handle(build_welcome_art(background().image(), Threads::warm_up())));
    return value;
}

PixelRect frosted_background_crop(float window_width, float window_height, float x, float y, float width, float height) {
    return background_crop(frosted_background_value().size, window_rect(window_width, window_height, x, y, width, height));
}

PixelRect frosted_hero_crop(float window_width, float window_height, float x, float y, float width, float height) {
    return hero_crop(frosted_hero_value().size, window_rect(window_width, window_height, x, y, width, height));
}

ui::ImageHandle logo_at_size(std::uint32_t logical, float scale) {
    // On the calling thread alone: a logo is small enough that starting threads would cost more than it saves.
    return to_handle(build_logo(logo_pixels(), logo_side(logical, scale), Threads{}));
}

LogoHandles LogoHandles::for_scale(float scale) {
    return {logo_at_size(50, scale), logo_at_size(40, scale), logo_at_size(18, scale)};
}

std::optional<ui::ImageHandle> app_icon() { return icon_from_ico(embedded::icon_ico()); }

// Made on the GUI thread, on first use: a handle holds a parsed document.
ui::SvgHandle eye_icon() { static const ui::SvgHandle v = svg_of(embedded::eye_svg()); return v; }
ui::SvgHandle eye_off_icon() { static const ui::SvgHandle v = svg_of(embedded::eye_off_svg()); return v; }
ui::SvgHandle discord_icon() { static const ui::SvgHandle v = svg_of(embedded::discord_svg()); return v; }
ui::SvgHandle telegram_icon() { static const ui::SvgHandle v = svg_of(embedded::telegram_svg()); return v; }
ui::SvgHandle vk_icon() { static const ui::SvgHandle v = svg_of(embedded::vk_svg()); return v; }

std::optional<std::span<const std::uint8_t>> legacy_content_image_bytes(std::string_view key) {
    auto picture = builtin_picture_for(key);
    if (!picture) return std::nullopt;
    return *picture == BuiltinPicture::Hero ? embedded::hero_png() : embedded::server_hero_png();
}

std::optional<ui::ImageHandle> legacy_content_image(std::string_view key) {
    auto picture = builtin_picture_for(key);
    if (!picture) return std::nullopt;
    return *picture == BuiltinPicture::Hero ? hero() : server_hero();
}

}  // namespace qm::assets
