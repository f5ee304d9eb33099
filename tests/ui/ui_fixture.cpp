/*
 * Gives the UI tests a headless Qt application, a sheet of sample widgets and a way to compare two
 * renderings. ensure_app() has to run before anything needs Qt's fonts; it sets the environment,
 * creates the application and loads the bundled fonts, once per process. primitives_sheet() stacks
 * rows built by the local helpers, which draw on one test picture and one icon that are made on
 * first use and then shared. compare() reduces two images to a few numbers, which expect_similar()
 * prints and checks against the caller's limits.
 */
#include "ui_fixture.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "ui/fonts.hpp"

namespace qm::ui::testing {
namespace {

// Colours of the launcher's palette, so the sheet looks like the screens it serves.
constexpr Color TEXT = Color::rgb(0.937f, 0.973f, 0.988f);
constexpr Color TEXT_SECONDARY = Color::rgb(0.561f, 0.663f, 0.722f);
constexpr Color ACCENT = Color::rgb(0.22f, 0.741f, 0.973f);
constexpr Color CYAN = Color::rgb(0.0f, 0.88f, 1.0f);
constexpr Color BG_WINDOW = Color::rgb(0.008f, 0.039f, 0.063f);
constexpr Color BG_CARD = Color::rgb(0.027f, 0.098f, 0.145f);
constexpr Color BORDER = Color::rgb(0.09f, 0.22f, 0.294f);
constexpr Color DANGER = Color::rgb(1.0f, 0.4f, 0.467f);
constexpr Color SUCCESS = Color::rgb(0.141f, 0.875f, 0.753f);
constexpr Color WARNING = Color::rgb(1.0f, 0.757f, 0.353f);
constexpr Color MUTED_BLUE = Color::rgb(0.57f, 0.72f, 0.81f);

// Shorthand for a container style that sets no text colour of its own; border and shadow are left
// at their defaults unless given.
ContainerStyle box(Background bg, Border border = {}, Shadow shadow = {}) {
    return {.text_color = std::nullopt, .background = bg, .border = border, .shadow = shadow};
}

Element label(std::string_view s) { return ui::text(s).size(11.5f).color(TEXT_SECONDARY); }

// Puts the caption under the sample, so each picture on the sheet says which feature it shows.
Element captioned(std::string_view caption, Element e) {
    return ui::column({std::move(e), label(caption)}).spacing(4);
}

// Each sample exercises one feature of box drawing: solid and gradient fills, border widths,
// corner radii, joined segments and clipping. The Russian captions name the feature and its
// numbers.
Element boxes_row() {
    auto sample = [](std::string_view caption, ContainerStyle style, Length w = 100, Length h = 64) {
        return captioned(caption, ui::container(ui::space()).width(w).height(h).style(style));
    };
    // The stops differ in alpha as well as in colour, so this gradient also tests how opacity is
    // interpolated over the window background.
    const Gradient auth = Gradient::vertical({{0, Color::rgba(0.085f, 0.12f, 0.18f, 0.72f)},
                                              {0.4f, Color::rgba(0.018f, 0.045f, 0.065f, 0.86f)},
                                              {1, Color::rgba(0.025f, 0.065f, 0.08f, 0.76f)}});
    const Gradient bright = Gradient::vertical({{0, Color::rgb(0.02f, 0.88f, 0.93f)}, {1, Color::rgb(0, 0.67f, 0.92f)}});
    Gradient eight;
    // Spreads eight stops evenly from 0 to 1. Red flips between 0 and 1 at each stop while green
    // rises and blue falls: stop 3 sits at 3/7 with red 1, green 3/7 and blue 4/7. A lost or
    // misplaced stop therefore shows as a wrong band.
    for (int i = 0; i < 8; ++i)
        eight.add_stop(float(i) / 7, Color::rgb(float(i % 2), float(i) / 7, 1 - float(i) / 7));
    eight.angle = std::numbers::pi_v<float> / 2;  // left to right
    // Takes a radius per corner, clockwise from the top left: {11, 0, 0, 11} rounds the left side
    // and {0, 11, 11, 0} the right side.
    auto segment = [](Radius r) {
        return ui::container(ui::text("—").size(14).color(TEXT)).center().width(39).height(34).style(
            box(Color::white().with_alpha(0.12f), {.radius = r}));
    };
    // The outer radius is 12 and the padding 1, so the 11 of the segments keeps their curves
    // parallel to the frame. Changing one of these numbers means changing the others.
    Element pill = ui::container(ui::row({segment({11, 0, 0, 11}),
                                          ui::container(ui::space()).width(1).height(18).style(box(BORDER)),
                                          segment({0, 11, 11, 0})})
                                     .align_y(Align::Center))
                       .padding(1)
                       .style(box(Color::rgba(0.012f, 0.055f, 0.094f, 0.88f),
                                  {Color::rgba(0.35f, 0.62f, 0.73f, 0.7f), 1, 12}));
    // The text may not wrap and starts 30 from the left of a box 100 wide, so at size 22 it must
    // run past the right edge. Without clip() it would spill over its neighbours.
    Element clipped = ui::container(ui::container(ui::text("Обрезано по краю").size(22).color(WARNING).wrapping(Wrapping::None))
                                        .padding({20, 0, 0, 30}))
                          .width(100)
                          .height(64)
                          .clip()
                          .style(box(BG_CARD, {BORDER, 1, 0}));
    // The sample with radius 100 is only 40 high, so its corners have to be limited to 20, half of
    // the shorter side. The one with 24/0/12/4 gives every corner a radius of its own, including a
    // square one.
    return ui::row({
                       sample("сплошной", box(ACCENT)),
                       sample("радиус 12, рамка 1", box(BG_CARD, {BORDER, 1, 12})),
                       sample("градиент, 3 точки", box(auth, {Color::rgba(0.22f, 0.66f, 0.82f, 0.7f), 1, 20})),
                       sample("градиент, 8 точек", box(eight, {.radius = 8})),
                       sample("рамка 0.5", box(bright, {Color::rgba(0.35f, 0.94f, 1, 0.9f), 0.5f, 8})),
                       sample("рамка 4", box(Color::transparent(), {DANGER, 4, 16})),
                       sample("радиус 100 → 20", box(SUCCESS, {.radius = 100}), 100, 40),
                       sample("углы 24/0/12/4", box(WARNING, {.radius = {24, 0, 12, 4}})),
                       captioned("сегменты 11/0/0/11", std::move(pill)),
                       captioned("обрезка", std::move(clipped)),
                   })
        .spacing(16);
}

Element shadow_row() {
    // Stripes behind a translucent card: its interior must show them undarkened by its own shadow.
    std::vector<Element> stripes;
    // All stripes ask for Fill, so the sixteen share the width equally. The sharp colour changes
    // between them make any darkening under the card easy to see.
    for (int i = 0; i < 16; ++i)
        stripes.push_back(ui::container(ui::space())
                              .width(Fill)
                              .height(Fill)
                              .style(box(i % 2 ? Color::rgb(0.75f, 0.8f, 0.85f) : Color::rgb(0.9f, 0.55f, 0.2f))));
    Element backdrop = ui::row(std::move(stripes)).width(Fill).height(120);
    // The background is translucent at 0.65, so a shadow painted under the card would show through
    // it. The shadow is shifted 8 down and blurred by 24, which makes it visible mostly below the
    // card.
    Element card = ui::container(ui::column({ui::text("Стекло").size(18).weight(Weight::Semibold),
                                             ui::text("тень только снаружи").size(13)})
                                     .spacing(4))
                       .width(220)
                       .height(100)
                       .padding(16)
                       .style(ContainerStyle{.text_color = TEXT,
                                             .background = Color::rgba(0.03f, 0.085f, 0.12f, 0.65f),
                                             .border = {Color::rgba(0.4f, 0.64f, 0.76f, 0.85f), 1, 20},
                                             .shadow = {Color::black().with_alpha(0.5f), {0, 8}, 24}});
    Element accent_card = ui::container(ui::text("Акцент").size(14))
                              .width(140)
                              .height(60)
                              .center()
                              .style(ContainerStyle{.text_color = TEXT,
                                                    .background = BG_CARD.with_alpha(0.94f),
                                                    .border = {ACCENT, 1, 12},
                                                    .shadow = {ACCENT.with_alpha(0.25f), {0, 4}, 16}});
    // A nearly clear box with a shadow moved diagonally and barely blurred, the case where shadow
    // leaking into the interior would be plainest.
    Element small = ui::container(ui::space())
                        .width(30)
                        .height(30)
                        .style(box(Color::rgba(1, 1, 1, 0.2f), {Color::white(), 1, 8}, {Color::black(), {6, 6}, 4}));
    Element cards = ui::row({std::move(card), ui::container(std::move(accent_card)).width(160).height(80),
                             std::move(small)})
                        .spacing(40)
                        .align_y(Align::Center);
    // Later children of the stack are drawn over earlier ones, so the backdrop has to come first.
    return ui::stack({std::move(backdrop), ui::container(std::move(cards)).center()});
}

// Covers what text drawing can vary: spans of different colour, font, size and decoration in one
// line, seven weights side by side, italics, the monospace font and emoji inside ordinary text.
// The monospace line holds sequences such as => and != that a coding font may join into ligatures,
// and look-alikes such as 0O and 1lI.
Element text_column() {
    return ui::column({
                          ui::rich_text({ui::span("Quill").with_color(TEXT), ui::span("Marsh").with_color(CYAN)})
                              .size(30)
                              .font({UI_FAMILY, Weight::Semibold}),
                          ui::text("ПОСТРОЙ СВОЙ МИР").size(11.5f).color(MUTED_BLUE),
                          ui::text("С возвращением").size(28).weight(Weight::Semibold),
                          ui::text("Войдите с учетной записью для игры").size(14).color(MUTED_BLUE),
                          ui::row({ui::text("Тонкий").weight(Weight::Thin), ui::text("Лёгкий").weight(Weight::Light),
                                   ui::text("Обычный"), ui::text("Средний").weight(Weight::Medium),
                                   ui::text("Полужирный").weight(Weight::Semibold),
                                   ui::text("Жирный").weight(Weight::Bold), ui::text("Чёрный").weight(Weight::Black)})
                              .spacing(10),
                          ui::text("Курсив: съешь же ещё этих мягких французских булок").font(
                              {UI_FAMILY, Weight::Normal, FontStyle::Italic}),
                          ui::text("[QuillMarsh] => != -> <= www 0O1lI  17.4").font(MONOSPACE_FONT).size(12).line_height(1.45f),
                          ui::text("Игра запущена 🎮 успешно ✅").size(16),
                          ui::rich_text({ui::span("ОШИБКА ").with_color(DANGER).with_font({UI_FAMILY, Weight::Bold}),
                                         ui::span("подчёркнуто").with_underline(), ui::span(" и "),
                                         ui::span("зачёркнуто").with_strikethrough().with_color(TEXT_SECONDARY),
                                         ui::span(" крупно").with_size(20).with_color(WARNING)})
                              .size(14),
                      })
        .spacing(4)
        .width(Fill);
}

// Tests wrapping and alignment at a fixed width: the column is 300 wide and the frames pad by 8 on
// each side, which leaves 284 for the text.
Element paragraphs_column() {
    // Ends in one word longer than a line, so breaking at spaces is not enough and the text has to
    // fall back to breaking between letters.
    const char* long_text =
        "Длинный текст переносится по словам внутри колонки фиксированной ширины, а "
        "Сверхдлинноесловобезпробеловпереноситсяпобуквам.";
    auto framed = [](Element e) {
        return ui::container(std::move(e)).padding(8).width(Fill).style(box(BG_CARD, {BORDER, 1, 6}));
    };
    return ui::column({
                          framed(ui::text(long_text).size(13).width(Fill)),
                          framed(ui::text("По центру\nс явным переносом строки").size(13).width(Fill).align_x(Align::Center)),
                          framed(ui::text("Справа, высота строки 2.0").size(13).width(Fill).align_x(Align::End).line_height(2.0f)),
                      })
        .spacing(8)
        .width(300);
}

// Shows one 160×100 picture in 110×80 frames, whose proportions differ, so that the fits give
// different results. Contain scales by 110/160 to about 110×69 and leaves bands above and below;
// cover scales by 80/100 to 128×80 and loses 9 on each side; fill stretches both ways separately.
Element pictures_row() {
    const ImageHandle picture = test_picture();
    const SvgHandle icon = test_icon();
    auto frame = [](std::string_view caption, Element e) {
        return captioned(caption, ui::container(std::move(e)).width(110).height(80).style(box(BG_CARD, {BORDER, 1, 0})));
    };
    // The crop takes x from 40 to 120 and y from 20 to 80, a region centred on the picture's
    // circle. The last icon has no tint, so it shows the colours of the file itself beside the
    // tinted ones.
    return ui::row({
                       frame("contain", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Contain)),
                       frame("cover", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Cover)),
                       frame("fill", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Fill)),
                       frame("cover, радиус 16", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Cover).radius(16)),
                       frame("кадр 40,20 80×60", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Fill).crop({40, 20, 80, 60})),
                       frame("прозрачность 0.5", ui::image(picture).width(Fill).height(Fill).fit(ContentFit::Cover).opacity(0.5f)),
                       captioned("svg: оттенки и размеры",
                                 ui::row({ui::svg(icon).width(20).height(20).tint(MUTED_BLUE),
                                          ui::svg(icon).width(32).height(32).tint(ACCENT),
                                          ui::svg(icon).width(48).height(48).tint(DANGER),
                                          ui::svg(icon).width(48).height(48)})
                                     .spacing(10)
                                     .align_y(Align::Center)
                                     .height(80)),
                   })
        .spacing(14);
}

Element buttons_row() {
    // Ignores the theme and reacts only to the disabled state, where the background fades; hovered
    // and pressed look like the normal state.
    auto primary = [](const Theme&, ButtonStatus status) {
        ButtonStyle s{.background = ACCENT, .text_color = Color::rgb(0.004f, 0.075f, 0.133f), .border = {.radius = 8},
                      .shadow = {ACCENT.with_alpha(0.3f), {0, 2}, 8}};
        if (status == ButtonStatus::Disabled) s.background = ACCENT.with_alpha(0.4f);
        return s;
    };
    // A disabled button gets the same colour at both stops, so the gradient turns flat while the
    // background stays of the same kind. Its border fades and its shadow goes.
    auto gradient = [](const Theme&, ButtonStatus status) {
        bool off = status == ButtonStatus::Disabled;
        Color top = off ? Color::rgb(0.15f, 0.4f, 0.5f) : Color::rgb(0.02f, 0.88f, 0.93f);
        Color bottom = off ? Color::rgb(0.15f, 0.4f, 0.5f) : Color::rgb(0, 0.67f, 0.92f);
        return ButtonStyle{.background = Gradient::vertical({{0, top}, {1, bottom}}),
                           .text_color = Color::rgb(0.004f, 0.075f, 0.133f),
                           .border = {Color::rgba(0.35f, 0.94f, 1, off ? 0.3f : 0.9f), 0.5f, 8},
                           .shadow = off ? Shadow{} : Shadow{Color::rgba(0, 0.65f, 1, 0.2f), {0, 3}, 9}};
    };
    // Passing no message is what disables the button, so the label, the look and the ability to
    // press all follow from one flag.
    auto signin = [&](bool enabled) {
        return ui::button(ui::container(ui::row({ui::text(enabled ? "Войти" : "Подключение…").size(18).weight(Weight::Semibold),
                                                 ui::text("→").size(22)})
                                            .spacing(12)
                                            .align_y(Align::Center))
                              .center())
            .width(200)
            .height(50)
            .padding(0)
            .style(gradient)
            .on_press_maybe(enabled ? std::optional<Message>(1) : std::nullopt);
    };
    // Buttons without on_press are drawn disabled, which pairs each look with its inactive form.
    // The message value 1 carries no meaning here; it only makes a button active.
    return ui::row({
                       ui::button(ui::text("Кнопка")).on_press(1),
                       ui::button(ui::text("Отключена")),
                       ui::button(ui::text("Играть").size(15).weight(Weight::Semibold)).padding({10, 22}).style(primary).on_press(1),
                       ui::button(ui::text("Играть").size(15).weight(Weight::Semibold)).padding({10, 22}).style(primary),
                       signin(true),
                       signin(false),
                   })
        .spacing(16)
        .align_y(Align::Center);
}

}  // namespace

// Safe to call from every test: the static initialiser runs on the first call and later calls do
// nothing. The application is never deleted and lives until the process ends.
void ensure_app() {
    static QGuiApplication* app = [] {
#if defined(_WIN32)
        // Static Qt on Windows has the offscreen platform linked in; its font database is FreeType's, which
        // knows the fonts the tests load and no system font.
        qputenv("QT_QPA_PLATFORM", "offscreen");
#else
        // The environment has to be ready before the application is constructed below, since Qt
        // picks its platform there. Dropping the display variables keeps the tests away from a
        // desktop session.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Fontconfig knows no font but the bundled ones (an empty configuration), so that no system font can
        // stand in for a missing glyph in a rendering. Child processes of the tests inherit it.
        // Test processes run in parallel and all write this file: each writes a copy of its own and renames it
        // into place, so that no process reads it half written (fontconfig would then load no configuration
        // and fall back to the system fonts).
        const std::string conf = std::string(QM_BINARY_DIR) + "/fontconfig-bundled-only.conf";
        const std::string own = conf + "." + std::to_string(getpid());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // rename that follows therefore moves a complete file.
        std::ofstream(own) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n";
        std::filesystem::rename(own, conf);
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
#endif
        // QGuiApplication keeps a reference to argc and uses argv for as long as it exists, so
        // these must be static; locals would dangle once the lambda returns.
        static int argc = 1;
        static char name[] = "qm_ui_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QGuiApplication(argc, argv);
        // Fonts can be registered only once the application exists. A failure here is recorded
        // against the test that happened to call first and does not stop it.
        auto fonts = load_fonts();
        if (!fonts) ADD_FAILURE() << fonts.error();
        return a;
    }();
    (void)app;
}

// Drawn in code rather than loaded, once per process. The four quarters have different colours, so
// a flipped, rotated or wrongly cropped picture is recognisable.
ImageHandle test_picture() {
    static const ImageHandle handle = [] {
        QImage img(160, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.fillRect(0, 0, 80, 50, QColor(220, 60, 60));
        p.fillRect(80, 0, 80, 50, QColor(60, 180, 90));
        p.fillRect(0, 50, 80, 50, QColor(60, 100, 220));
        p.fillRect(80, 50, 80, 50, QColor(230, 200, 60));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 255, 255));
        p.setPen(QPen(QColor(20, 20, 20), 3));
        // A true circle at the exact centre: any stretching turns it into an ellipse.
        p.drawEllipse(QPointF(80, 50), 28, 28);
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1, 158, 98));
        // The painter must let go of the image before the image is handed on.
        p.end();
        return ImageHandle::from_image(img);
    }();
    return handle;
}

// Parsed from the test data directory on the first call and shared by every later one.
SvgHandle test_icon() {
    static const SvgHandle handle = *SvgHandle::from_file(std::string(QM_TEST_DATA) + "/icon.svg");
    return handle;
}

// Stacks the rows from top to bottom. Images are compared pixel by pixel at equal positions, so a
// change in the height or spacing of one row shifts all rows below it and counts as a difference
// there too.
Element primitives_sheet() {
    Element page = ui::column({
                                  boxes_row(),
                                  shadow_row(),
                                  ui::row({text_column(), paragraphs_column()}).spacing(24),
                                  pictures_row(),
                                  buttons_row(),
                              })
                       .spacing(14)
                       .padding({16, 24});
    return ui::container(std::move(page))
        .width(Fill)
        .height(Fill)
        .style(ContainerStyle{.text_color = TEXT, .background = BG_WINDOW});
}

// Measures how far two images of equal size lie apart. Sizes are checked first, because the loops
// below index both images with the dimensions of the first; on a mismatch the other fields keep
// their defaults.
Difference compare(const QImage& a_in, const QImage& b_in, int threshold) {
    Difference d;
    if (a_in.size() != b_in.size()) {
        d.same_size = false;
        return d;
    }
    // Bringing both to ARGB32 makes the channels comparable whatever the input formats were, and
    // it is what allows a scan line to be read as an array of QRgb.
    const QImage a = a_in.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b_in.convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    std::size_t over = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Alpha counts like a colour channel. With a threshold of 8, differences of 3, 0, 9
            // and 0 add 12 to the total, and the largest, 9, makes this pixel count as over.
            const int diffs[4] = {std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                  std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))};
            int m = 0;
            for (int v : diffs) {
                total += v;
                m = std::max(m, v);
            }
            d.max_channel = std::max(d.max_channel, m);
            // A pixel counts once however many channels exceed the threshold, and a difference
            // equal to the threshold is still allowed.
            if (m > threshold) ++over;
        }
    }
    // Multiplied as doubles, so a large image cannot overflow int.
    const double pixels = double(a.width()) * a.height();
    // The mean is per channel, hence the 4, while share_over is per pixel and runs from 0 to 1.
    d.mean = total / (pixels * 4);
    d.share_over = double(over) / pixels;
    return d;
}

// Shows the share as a percentage: 0.0125 prints as 1.250%. With unequal sizes nothing else was
// measured, so nothing else is reported.
std::string describe(const Difference& d) {
    if (!d.same_size) return "sizes differ";
    return fmt::format("max channel difference {}, mean {:.3f}, {:.3f}% of pixels over the threshold", d.max_channel,
                       d.mean, d.share_over * 100);
}

// Prints the numbers on success as well, which helps when choosing limits, and attaches them to
// any failure through the trace. Both limits are exclusive: a limit of 0 fails even for identical
// images.
void expect_similar(const QImage& a, const QImage& b, int threshold, double max_mean, double max_share) {
    auto d = compare(a, b, threshold);
    SCOPED_TRACE(describe(d));
    std::printf("%s\n", describe(d).c_str());
    // A fatal assertion leaves only this function; the calling test goes on. It keeps the checks
    // below from passing on values that were never measured.
    ASSERT_TRUE(d.same_size);
    EXPECT_LT(d.mean, max_mean);
    EXPECT_LT(d.share_over, max_share);
}

}  // namespace qm::ui::testing
