// The small blocks of the server detail page: the tinted badge, the optional mod's card with its switch and
// the required mod's card with its loader and version.
#include "app/core/launcher.hpp"
#include "common/text.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

constexpr std::string_view kDefaultLoader = "Forge";

// The own-build and add-on marks, in this order, each when it applies.
void push_marks(ui::Flex& line, const api::CatalogModItem& mod) {
    if (mod.custom) line.push(Launcher::mod_badge("QuillMarsh", theme::CYAN));
    if (mod.addon) line.push(Launcher::mod_badge("Аддон", theme::BADGE_ADDON));
}

// The summary, else the description, trimmed; empty when neither says anything.
std::string_view mod_blurb(const api::CatalogModItem& mod) {
    const std::string_view summary = text::trim(mod.summary);
    if (!summary.empty() || !mod.description) return summary;
    return text::trim(*mod.description);
}

}  // namespace

ui::Element Launcher::mod_badge(std::string text, ui::Color tint) {
    // A badge is one word or two on one line: where the title line is short of room, it must not break inside
    // a word ("Опциональны" over "й").
    return ui::container(ui::text(text).size(11).color(tint).wrapping(ui::Wrapping::None))
        .padding({2, 7})
        .style(theme::mod_badge_style(tint));
}

ui::Element Launcher::view_optional_mod_card(const api::CatalogModItem& mod) const {
    bool enabled = mod.default_enabled;
    if (server_config)
        if (auto stored = server_config->optional_mods.find(mod.slug); stored != server_config->optional_mods.end())
            enabled = stored->second;

    auto title = ui::row({ui::text(mod.name).size(14).color(theme::TEXT)}).spacing(8).align_y(ui::Align::Center);
    push_marks(title, mod);
    title.push(mod_badge("Опциональный", theme::BADGE_OPTIONAL));

    auto texts = ui::column({std::move(title)}).spacing(5).width(ui::Fill);
    if (const std::string_view blurb = mod_blurb(mod); !blurb.empty())
        texts.push(ui::text(blurb).size(12).color(theme::TEXT_SECONDARY));

    auto toggle = ui::toggler(enabled).size(20).style(theme::mod_toggle_style).on_toggle([slug = mod.slug](bool on) {
        return to_ui(msg::OptionalModToggled{slug, on});
    });
    return ui::container(ui::row({std::move(texts), std::move(toggle)}).spacing(10).align_y(ui::Align::Center))
        .width(ui::Fill)
        .padding({10, 12})
        .style(theme::card_style);
}

ui::Element Launcher::view_required_mod_card(const api::CatalogModItem& mod, std::string_view fallback_version) {
    auto title = ui::row({ui::text(mod.name).size(13).color(theme::TEXT)}).spacing(7).align_y(ui::Align::Center);
    push_marks(title, mod);
    const std::string_view loader = mod.loader ? std::string_view(*mod.loader) : kDefaultLoader;
    const std::string_view version = mod.minecraft_version ? std::string_view(*mod.minecraft_version) : fallback_version;
    std::string badge = std::string(loader) + " " + std::string(version);
    return ui::container(ui::row({std::move(title), ui::horizontal_space(), mod_badge(std::move(badge), theme::BADGE_NEUTRAL)})
                             .spacing(8)
                             .align_y(ui::Align::Center))
        .width(ui::Fill)
        .padding({7, 10})
        .style(theme::card_style);
}

}  // namespace qm::app
