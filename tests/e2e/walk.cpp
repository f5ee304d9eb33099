/*
 * Puts an in-process launcher screen into one demo state after another and reads control positions
 * off its layout, so that a test can aim at the same spots in the real window. Each state method
 * begins, directly or through home(), catalogue() or detail(), by replacing the screen, so nothing
 * carries over from the state before. The lookups share one pattern: search the laid-out tree with
 * a predicate, pick the first or the last match, and return its bounds or centre, or nullopt when
 * nothing matches.
 */
#include "walk.hpp"

#include <QPainter>

#include "shell_fixture.hpp"

namespace qm::e2e {

namespace {

template <class Kind>
bool is(const ui::LayoutNode& n) {
    // A node may carry no element; testing that first makes it match no kind instead of
    // dereferencing null.
    return n.element && std::holds_alternative<Kind>(n.element->kind);
}

// Compares whole texts: "Магия" does not match a node reading "Магия Севера", so an eyebrow is not
// taken for a name. The containers around a text hold it too, which is why callers narrow the
// matches down.
bool holds_text(const ui::LayoutNode& n, std::string_view content) {
    return !screens::find_all(n, [&](const ui::LayoutNode& c) {
                const auto* t = c.element ? std::get_if<ui::TextNode>(&c.element->kind) : nullptr;
                return t && t->content == content;
            }).empty();
}

bool pressable(const ui::LayoutNode& n) { return is<ui::ButtonNode>(n) || is<ui::MouseAreaNode>(n); }
bool switch_like(const ui::LayoutNode& n) { return is<ui::TogglerNode>(n) || is<ui::CheckboxNode>(n); }

// The last node in drawing order for which the predicate holds: no later node lies inside an earlier one's
// sibling, so among nested matches it is the innermost.
const ui::LayoutNode* innermost(const ui::LayoutNode& root, const std::function<bool(const ui::LayoutNode&)>& predicate) {
    auto found = screens::find_all(root, predicate);
    return found.empty() ? nullptr : found.back();
}

// The online flag follows from the status by exact comparison: "ACTIVE" gives true, while the
// "COMING_SOON" of sky-isles gives false.
app::ServerDisplay display_of(const DemoServer& s) {
    return app::ServerDisplay{.slug = s.slug,
                              .name = s.name,
                              .eyebrow = s.eyebrow,
                              .minecraft_version = "1.20.1",
                              .summary = s.summary,
                              .status = s.status,
                              .minimum_ram_gb = 2,
                              .online = s.status == "ACTIVE"};
}

api::CatalogModItem mod(std::string slug, std::string name, bool optional, bool on) {
    api::CatalogModItem m;
    m.slug = std::move(slug);
    m.name = std::move(name);
    m.optional = optional;
    // Required is kept as the opposite of optional, so the two cannot contradict each other; `on`
    // sets only the default.
    m.required = !optional;
    m.default_enabled = on;
    return m;
}

}  // namespace

// The order matters: the row numbers passed to detail(), console_of(), crash_report_of() and
// playing() index this list, and detail() gives mods to row 0 alone.
const std::vector<DemoServer>& demo_servers() {
    static const std::vector<DemoServer> rows = {
        {"magic-north", "Магия Севера", "Магия", "Чародейство среди фьордов: руны, алтари и долгие полярные ночи.", "ACTIVE"},
        {"taiga-survival", "Выживание: Тайга", "Выживание",
         "Суровая тайга без карты и компаса: только костёр, топор и соседи.", "ACTIVE"},
        {"sky-isles", "Небесные острова", "Скоро", "Острова над облаками открываются совсем скоро.", "COMING_SOON"},
    };
    return rows;
}

const std::vector<std::string>& demo_news_titles() {
    static const std::vector<std::string> titles = {
        "Небесные острова скоро откроются", "Зимний праздник на всех серверах", "Магия Севера: новые руны",
        "Вайп Тайги 1 декабря", "Лаунчер запоминает вход", "Конкурс построек"};
    return titles;
}

Mirror::Mirror() { fresh(); }

void Mirror::sign_in_screen() { fresh(); }

void Mirror::home() {
    fresh();
    for (const auto& s : demo_servers()) state().servers.push_back(display_of(s));
    state().news_loading = false;
    screens::signed_in(*screen_, app::Tab::Dashboard, "Странник");
    state().access_token = "access";
}

void Mirror::news_list() {
    home();
    state().news_page = 0;
    // More than the six titles put on the page, so the total speaks of articles beyond it.
    state().news_total = 8;
    state().news_page_loading = false;
    state().news_page_items.clear();
    for (std::size_t i = 0; i < demo_news_titles().size(); ++i)
        state().news_page_items.push_back(screens::article("n" + std::to_string(i), demo_news_titles()[i]));
    state().current_tab = app::Tab::News;
    rebuild();
}

void Mirror::catalogue() {
    home();
    state().current_tab = app::Tab::Servers;
    rebuild();
}

// Goes through the messages of opening a server and receiving its answer, rather than writing the
// detail into the state. A row past the end of demo_servers() throws std::out_of_range from at().
void Mirror::detail(std::size_t row, bool mods_tab) {
    catalogue();
    deliver(app::msg::OpenServerDetail{row});
    api::CatalogServerDetail d;
    d.slug = demo_servers().at(row).slug;
    d.name = demo_servers().at(row).name;
    d.minecraft_version = "1.20.1";
    // Two required and two optional mods, one optional on and one off by default; the other rows
    // keep an empty list.
    if (row == 0)
        d.mods = {mod("north-core", "Ядро Севера", false, true), mod("rune-library", "Библиотека рун", false, true),
                  mod("aurora-shaders", "Шейдеры сияния", true, true),
                  mod(std::string(kFirstServerOffModSlug), std::string(kFirstServerOffMod), true, false)};
    // The request number is read only now, after OpenServerDetail was delivered, so that the
    // answer carries the number current for this opening.
    deliver(app::msg::ServerDetailLoaded{d, state().server_detail_request});
    if (mods_tab) deliver(app::msg::ServerDetailTabSelected{true});
}

void Mirror::console_of(std::size_t row, bool running) {
    detail(row, false);
    // No process is started; the pid is just a value for the state.
    if (running) state().running_game = app::RunningGame{.server_name = demo_servers().at(row).name, .pid = 4242};
    screens::fill_console(*screen_, screens::console_lines(12));
    deliver(app::msg::OpenDebugConsole{});
}

void Mirror::crash_report_of(std::size_t row) {
    detail(row, false);
    screens::show_crash(*screen_, demo_servers().at(row).name, 1, screens::crash_lines());
}

void Mirror::settings() {
    home();
    state().current_tab = app::Tab::Settings;
    rebuild();
}

void Mirror::catalogue_with_toasts(const std::vector<std::string>& texts) {
    catalogue();
    for (const auto& t : texts) state().add_toast(t, app::ToastKind::Info);
    rebuild();
}

void Mirror::playing(std::size_t row) {
    home();
    state().running_game = app::RunningGame{.server_name = demo_servers().at(row).name, .pid = 4242};
    rebuild();
}

std::optional<ui::Point> Mirror::press(std::string_view label) const {
    // With a button inside a mouse area, both hold the label; the innermost match is the button.
    const auto* n = innermost(screen_->layout(), [&](const ui::LayoutNode& c) { return pressable(c) && holds_text(c, label); });
    if (!n) return std::nullopt;
    return n->bounds.center();
}

std::optional<ui::Point> Mirror::press_beside(std::string_view anchor, std::string_view label) const {
    // Each container around both texts matches, up to the root. The innermost one is the smallest
    // part holding both, such as a single card, which keeps out buttons with the same label
    // elsewhere.
    const auto* part = innermost(screen_->layout(), [&](const ui::LayoutNode& c) {
        return holds_text(c, anchor) &&
               !screens::find_all(c, [&](const ui::LayoutNode& b) { return pressable(b) && holds_text(b, label); }).empty();
    });
    if (!part) return std::nullopt;
    // Not checked for null: the part was chosen because this same predicate finds something in it.
    // Keep the two conditions alike.
    const auto* n = innermost(*part, [&](const ui::LayoutNode& b) { return pressable(b) && holds_text(b, label); });
    return n->bounds.center();
}

std::optional<ui::Point> Mirror::switch_beside(std::string_view anchor) const {
    const auto* part = innermost(screen_->layout(), [&](const ui::LayoutNode& c) {
        return holds_text(c, anchor) && !screens::find_all(c, switch_like).empty();
    });
    if (!part) return std::nullopt;
    // The part's predicate guarantees at least one switch, so front() is valid. Where the part
    // holds several, the first one is taken, unlike the last match in press_beside().
    return screens::find_all(*part, switch_like).front()->bounds.center();
}

std::optional<ui::Rect> Mirror::widget(std::string_view id) const {
    const auto* n = screens::find_id(screen_->layout(), id);
    if (!n) return std::nullopt;
    return n->bounds;
}

std::optional<ui::Rect> Mirror::first_input() const {
    auto found = screens::find_all(screen_->layout(), is<ui::TextInputNode>);
    if (found.empty()) return std::nullopt;
    return found.front()->bounds;
}

// Serves texts whose ending varies. The rectangle covers the whole text node, not only the prefix.
std::optional<ui::Rect> Mirror::text_starting(std::string_view prefix) const {
    auto found = screens::find_all(screen_->layout(), [&](const ui::LayoutNode& c) {
        const auto* t = c.element ? std::get_if<ui::TextNode>(&c.element->kind) : nullptr;
        return t && std::string_view(t->content).starts_with(prefix);
    });
    if (found.empty()) return std::nullopt;
    return found.front()->bounds;
}

QImage masked(const QImage& image, const std::vector<ui::Rect>& masks) {
    // Converting gives a copy in a format QPainter can draw on, whatever format came in, and
    // leaves the caller's image unchanged.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    QPainter p(&copy);
    // The rectangles are taken as pixel coordinates of the image; what reaches past its edges is
    // clipped.
    for (const ui::Rect& r : masks)
        p.fillRect(QRectF(double(r.x), double(r.y), double(r.width), double(r.height)), Qt::black);
    return copy;
}

}  // namespace qm::e2e
