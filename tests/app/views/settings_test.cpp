// The settings page and its memory card over the core's state: the page laid out where the signed-in shell
// frames it at 1280 × 720 (a 918 × 568 area at (312, 102)), its controls through the real update, the memory
// card's header, labels and slider pixels, and keys between the folder input and the slider.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "app/views/settings.hpp"
#include "screens.hpp"
#include "theme/palette.hpp"
#include "ui/widgets/slider.hpp"

namespace qm::screens {
namespace {

// The shell's content panel (294, 84, 954 × 604) less a padding of 18 on each side: 294 + 18 =
// 312, 84 + 18 = 102, 954 − 36 = 918 and 604 − 36 = 568. If the panel or its padding changes,
// these numbers have to follow.
constexpr ui::Rect kPageArea{312, 102, 918, 568};

// The settings page in the shell's content area, events through the real update, rebuilt after each.
class SettingsPage {
public:
    // The state is written after the boot, so these values win over whatever the boot left there,
    // and the rebuild comes last so that the first layout shows them. 4096 puts the slider on its
    // second stop of five, with room to step both ways; the key, wheel and drag tests count from
    // that value.
    SettingsPage() {
        ensure_app();
        (void)harness.boot();
        state().profile = api::Profile{.id = "p-1", .name = "Steve", .privilege = "VIP"};
        state().max_memory_mb = 16384;
        state().config.memory_mb = 4096;
        rebuild();
    }
    app::Launcher& state() { return harness.app(); }
    // Padding is given as top, right, bottom, left, so {102, 0, 0, 312} puts the fixed-size page
    // at (312, 102). A test that writes to state() directly has to call this before it looks for
    // nodes, or it reads the layout of the older state.
    void rebuild() {
        ui::Element page = ui::container(state().view_settings()).width(kPageArea.width).height(kPageArea.height);
        ui.rebuild(ui::container(page).padding({kPageArea.y, 0, 0, kPageArea.x}), kWindow);
    }
    // Messages of other types than the core's are filtered out, and the rest are collected before
    // the first update runs. The result holds what the controls sent, not what the update
    // answered. Since the page is laid out again at the end, nodes found before the call describe
    // the earlier layout; find them again afterwards.
    std::vector<app::Message> send(const ui::Event& e) {
        std::vector<app::Message> seen;
        for (const auto& m : ui.on_event(e, nullptr, kFrameTime).messages)
            if (const auto* core = m.get<app::Message>()) seen.push_back(*core);
        for (const auto& m : seen) (void)harness.send(m);
        rebuild();
        return seen;
    }
    // The move comes first so that the pointer already rests on the control when the press
    // arrives. The messages of press and release are joined in that order; those of the move are
    // dropped.
    std::vector<app::Message> click(ui::Point p) {
        (void)send(ui::MouseMoved{p});
        auto seen = send(ui::MousePressed{p});
        auto more = send(ui::MouseReleased{p});
        seen.insert(seen.end(), more.begin(), more.end());
        return seen;
    }
    std::vector<app::Message> key(ui::NamedKey k) { return send(ui::KeyPressed{{.key = k}}); }

    // The laid-out nodes of one kind, in drawing order.
    template <class K>
    std::vector<const ui::LayoutNode*> all() const {
        return find_all(ui.layout(), [](const ui::LayoutNode& n) { return n.element && std::holds_alternative<K>(n.element->kind); });
    }
    // The innermost button or text input holding a text with this content.
    const ui::LayoutNode* control_with(std::string_view text) const {
        // The loop overwrites its result, so of several matching buttons the last one in
        // find_all's order is returned, and null when none holds the text. The text must match in
        // full, not in part.
        const ui::LayoutNode* found = nullptr;
        for (const auto* n : find_all(ui.layout(), [](const ui::LayoutNode& n) {
                 return n.element && (std::holds_alternative<ui::ButtonNode>(n.element->kind));
             })) {
            if (!find_all(*n, [&](const ui::LayoutNode& t) {
                     const auto* k = t.element ? std::get_if<ui::TextNode>(&t.element->kind) : nullptr;
                     return k && k->content == text;
                 }).empty())
                found = n;
        }
        return found;
    }
    // Takes the first exact match, or null. An empty string is a valid search: it finds a text
    // element that is laid out with no content, which is how the status line test finds its line.
    const ui::LayoutNode* text_node(std::string_view text) const {
        auto found = find_all(ui.layout(), [&](const ui::LayoutNode& t) {
            const auto* k = t.element ? std::get_if<ui::TextNode>(&t.element->kind) : nullptr;
            return k && k->content == text;
        });
        return found.empty() ? nullptr : found.front();
    }
    // The vector is a temporary, but the pointer taken from it leads into ui.layout(), so the
    // reference stays good until the next rebuild. at(0) throws when the page has no widget, which
    // fails the test instead of reading past the end.
    const ui::LayoutNode& slider() const { return *all<ui::WidgetNode>().at(0); }
    const ui::LayoutNode& memory_card() const { return *all<ui::ResponsiveNode>().at(0); }
    ui::Point centre_of(const ui::LayoutNode& n) const {
        return {n.bounds.x + n.bounds.width / 2, n.bounds.y + n.bounds.height / 2};
    }

    // Declared before the interface, so it is built first and destroyed last: the interface, whose
    // tree was made from this state, goes away before the state does.
    test::Harness harness;
    ui::Interface ui;
};


// 431 is the width that the label offsets and the slider pixels further down take as given, and it
// lies above the 424 at which the header turns into a column. If the page's columns change, those
// tests would keep passing for a width the page no longer uses, and this one is the one to fail.
TEST(SettingsPage, TheColumnsAre431WideAtTheWindowSizeSoTheMemoryHeaderIsOneRow) {
    SettingsPage page;
    const ui::LayoutNode& card = page.memory_card();
    EXPECT_FLOAT_EQ(card.bounds.width, 431);
    EXPECT_GT(card.bounds.height, 60) << "the memory card collapsed";
    // The responsive node's content is read from what it built for the width it was given, so it
    // has to exist before its first child can be taken as the header.
    ASSERT_TRUE(card.built);
    const auto* column = card.built.as<ui::FlexNode>();
    ASSERT_TRUE(column);
    const auto* header = column->children.at(0).as<ui::FlexNode>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->axis, ui::Axis::Horizontal);
    // The debug card comes right below the memory card, not over it.
    const ui::LayoutNode* debug = page.text_node("Режим отладки (Debug Mode)");
    ASSERT_TRUE(debug);
    // Strictly below the card's bottom edge: a card whose content outgrew its measured height
    // would let the next one overlap it.
    EXPECT_GT(debug->bounds.y, card.bounds.bottom());
}

struct HeaderCase {
    float width;
    ui::Axis header;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << "width " << c.width; }
class MemoryHeader : public ::testing::TestWithParam<HeaderCase> {};
// Builds the card straight from a given width, without a page, so widths that the fixed window
// never produces can be tried as well.
TEST_P(MemoryHeader, IsARowFrom424) {
    ui::Element card = app::view_memory_settings(4096, 16384, GetParam().width);
    const auto* header = card.as<ui::FlexNode>()->children.at(0).as<ui::FlexNode>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->axis, GetParam().header);
}
// 424 and 423.9 pin the boundary from both sides: the row still holds at exactly 424 and gives way
// just below it.
INSTANTIATE_TEST_SUITE_P(Widths, MemoryHeader,
                         ::testing::Values(HeaderCase{431, ui::Axis::Horizontal}, HeaderCase{424, ui::Axis::Horizontal},
                                           HeaderCase{423.9f, ui::Axis::Vertical}, HeaderCase{400, ui::Axis::Vertical}));

// The fraction is the stop's place along the track, 0 for the first stop and 1 for the last; left
// is the expected offset of the label's box, not of its centre.
struct LabelCase {
    float fraction;
    float width;
    float left;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.fraction << " of " << c.width; }
class LabelOffsets : public ::testing::TestWithParam<LabelCase> {};
// A label's middle belongs under its stop, at 9 + fraction × (width − 18), so its left edge is 22
// less: 9 + 0.25 × 413 − 22 = 90.25. The ends are held inside the width: fraction 0 would give −13
// and becomes 0, fraction 1 would give 400 and becomes 431 − 44 = 387. A width of 40 is narrower
// than a label, and there the lower limit of 0 wins.
TEST_P(LabelOffsets, CentreUnderTheStopInsideTheWidth) {
    EXPECT_FLOAT_EQ(app::memory_scale_label_left(GetParam().fraction, GetParam().width), GetParam().left);
}
// Width 431 with five stops: the track is 413 long from x 9; a label is 44 wide.
INSTANTIATE_TEST_SUITE_P(Offsets, LabelOffsets,
                         ::testing::Values(LabelCase{0, 431, 0}, LabelCase{0.25f, 431, 90.25f}, LabelCase{0.5f, 431, 193.5f},
                                           LabelCase{0.75f, 431, 296.75f}, LabelCase{1, 431, 387},
                                           LabelCase{0, 40, 0}, LabelCase{0.5f, 40, 0}, LabelCase{1, 40, 0}));

// A gigabyte is 1024 megabytes here. The pill keeps one decimal even for whole values, and 2304 /
// 1024 = 2.25 comes out as 2.2, not 2.3. A stop label drops the decimal for whole values and keeps
// it otherwise, as for 15872 / 1024 = 15.5.
TEST(MemoryTexts, PillAndStopLabels) {
    EXPECT_EQ(app::memory_value_text(4096), "4096 МБ (4.0 ГБ)");
    EXPECT_EQ(app::memory_value_text(2304), "2304 МБ (2.2 ГБ)");
    EXPECT_EQ(app::memory_value_text(15872), "15872 МБ (15.5 ГБ)");
    EXPECT_EQ(app::memory_stop_text(2048), "2 ГБ");
    EXPECT_EQ(app::memory_stop_text(12288), "12 ГБ");
    EXPECT_EQ(app::memory_stop_text(15872), "15.5 ГБ");
}

// The stop labels' texts and left offsets, in order, for a maximum.
std::vector<std::pair<std::string, float>> stop_labels(std::uint16_t max, float width) {
    // The labels are the card's third child, a stack with one layer per stop. Each layer is a
    // container whose left padding is the offset, around a button that holds the text; a change of
    // that nesting has to be followed here.
    ui::Element card = app::view_memory_settings(4096, max, width);
    const auto* labels = card.as<ui::FlexNode>()->children.at(2).as<ui::StackNode>();
    std::vector<std::pair<std::string, float>> out;
    for (const auto& layer : labels->layers) {
        const auto* box = layer.as<ui::ContainerNode>();
        const auto* button = box->content.as<ui::ButtonNode>();
        out.emplace_back(button->content.as<ui::TextNode>()->content, box->padding.left);
        // Checked for each label because the offsets are worked out for a width of 44; another
        // width would shift the texts off their stops while the paddings still matched.
        EXPECT_EQ(button->width, ui::Length(44));
    }
    return out;
}

TEST(MemoryCard, OneLabelPerStop) {
    using L = std::vector<std::pair<std::string, float>>;
    // The last stop is not the maximum itself: 16000 is cut to whole steps of 512, and 31 × 512 =
    // 15872 is the largest that fits. The stops sit at equal distances although their values do
    // not grow evenly.
    EXPECT_EQ(stop_labels(16000, 431),
              (L{{"2 ГБ", 0}, {"4 ГБ", 90.25f}, {"8 ГБ", 193.5f}, {"12 ГБ", 296.75f}, {"15.5 ГБ", 387}}));
    // A maximum below 2048 leaves the single stop of 2 GB at the left end, so the list of labels
    // is never empty, even for a machine with that little memory.
    EXPECT_EQ(stop_labels(1500, 431), (L{{"2 ГБ", 0}}));
}

TEST(SettingsPage, EveryControlSendsItsMessage) {
    SettingsPage page;
    struct Control {
        std::string text;
        app::Message expected;
    };
    const std::vector<Control> controls = {
        {"Выбрать папку", app::msg::PickGameDirectory{}},   {"Директория с клиентами", app::msg::OpenClientsDirectory{}},
        {"Открыть папку игры", app::msg::OpenGameDirectory{}}, {"Открыть журнал логов", app::msg::OpenDebugConsole{}},
        {"Папка с логами", app::msg::OpenLogsDirectory{}},      {"Выйти", app::msg::Logout{}},
        {"Сбросить настройки", app::msg::ResetSettings{}},     {"Сохранить настройки", app::msg::SaveSettings{}},
        {"12 ГБ", app::msg::MemoryChanged{12288}},
    };
    for (const auto& c : controls) {
        // Each control gets a page of its own because a click runs the real update: after a logout
        // or a reset the next control could be gone or start from other values.
        SettingsPage fresh;
        const ui::LayoutNode* button = fresh.control_with(c.text);
        ASSERT_TRUE(button) << c.text;
        // Compares the whole list, so a control that also sent something on the press, or sent its
        // message twice, would fail here.
        EXPECT_EQ(fresh.click(fresh.centre_of(*button)), std::vector<app::Message>{c.expected}) << c.text;
    }
    // The checkbox sends the new state; the input every edit as the whole text, neither trimmed nor checked.
    const auto box = page.all<ui::CheckboxNode>().at(0);
    EXPECT_EQ(page.click(page.centre_of(*box)), std::vector<app::Message>{app::msg::DebugModeToggled{true}});
    // Emptied first so that the typed space is the whole text. The message must then carry exactly
    // that space, which a trimming input would turn into an empty string.
    page.state().game_directory_input = "";
    page.rebuild();
    (void)page.click(page.centre_of(*page.all<ui::TextInputNode>().at(0)));
    EXPECT_EQ(page.send(ui::KeyPressed{{.text = " "}}), std::vector<app::Message>{app::msg::GameDirectoryChanged{" "}});
    // The other direction: a value with outer and inner spaces has to reach the input element
    // unchanged when the page is built from the state.
    page.state().game_directory_input = "  /игры/ QuillMarsh  ";
    page.rebuild();
    EXPECT_EQ(std::get<ui::TextInputNode>(page.all<ui::TextInputNode>().at(0)->element->kind).value,
              "  /игры/ QuillMarsh  ");
}

TEST(SettingsPage, TheAccountBlockNeedsAProfileAndNamesAPlayerWithoutPrivilege) {
    SettingsPage page;
    EXPECT_TRUE(page.text_node("Привилегия: VIP"));
    // Resets the privilege alone. The profile is still there, so the block stays and the line
    // falls back to the plain player's word; only the reset of the profile below removes the block
    // with its sign-out button.
    page.state().profile->privilege.reset();
    page.rebuild();
    EXPECT_TRUE(page.text_node("Привилегия: Игрок"));
    page.state().profile.reset();
    page.rebuild();
    EXPECT_FALSE(page.text_node("Учетная запись"));
    EXPECT_FALSE(page.control_with("Выйти"));
}

TEST(SettingsPage, AnEmptyStatusStillKeepsALineOf14) {
    SettingsPage page;
    const ui::LayoutNode* save = page.control_with("Сохранить настройки");
    ASSERT_TRUE(save);
    // A copy, since the rebuild further down replaces the layout that the node belongs to.
    const ui::Rect before = save->bounds;
    const ui::LayoutNode* empty = page.text_node("");
    ASSERT_TRUE(empty);
    // A line of text is 1.3 times its size high, so 14 gives 18.2 even with nothing to draw. That
    // reserved height is why the save button keeps its bounds when a message appears.
    EXPECT_FLOAT_EQ(empty->bounds.height, 14 * 1.3f);
    page.state().status_message = "Настройки успешно сохранены";
    page.rebuild();
    EXPECT_EQ(page.control_with("Сохранить настройки")->bounds, before);
    EXPECT_FLOAT_EQ(page.text_node("Настройки успешно сохранены")->bounds.height, 14 * 1.3f);
}

TEST(SettingsPage, ArrowsOverTheSliderStepAndAStoredValueAboveTheScaleStepsToItsTop) {
    SettingsPage page;
    (void)page.send(ui::MouseMoved{page.centre_of(page.slider())});
    // No click is needed: the keys go to the slider while the pointer is over it. One step is 512,
    // so Right takes 4096 to 4608 and Down takes it back.
    EXPECT_EQ(page.key(ui::NamedKey::Right), std::vector<app::Message>{app::msg::MemoryChanged{4608}});
    EXPECT_EQ(page.state().config.memory_mb, 4608);
    EXPECT_EQ(page.key(ui::NamedKey::Down), std::vector<app::Message>{app::msg::MemoryChanged{4096}});
    // Kept as it is: a value above the last stop (15872) goes to that stop on the first step, even "up".
    page.state().max_memory_mb = 16000;
    // Written straight into the state, past the slider, the way a stored value could be. Building
    // the page must not correct it; the first step does, and it goes down by 128 although the key
    // means up.
    page.state().config.memory_mb = 16000;
    page.rebuild();
    EXPECT_EQ(page.key(ui::NamedKey::Right), std::vector<app::Message>{app::msg::MemoryChanged{15872}});
}

TEST(SettingsPage, AKeyTheFocusedFolderInputTakesDoesNotReachTheSlider) {
    SettingsPage page;
    // With text in the field, Left and Right have a caret to move, so the input is the one that
    // should take them.
    page.state().game_directory_input = "/games";
    page.rebuild();
    (void)page.click(page.centre_of(*page.all<ui::TextInputNode>().at(0)));
    // Without the focus the two checks below would fail for another reason, as Left and Right
    // would go to the slider under the pointer.
    ASSERT_TRUE(page.ui.focused());
    (void)page.send(ui::MouseMoved{page.centre_of(page.slider())});  // the pointer rests on the slider
    EXPECT_EQ(page.key(ui::NamedKey::Left), std::vector<app::Message>{});
    EXPECT_EQ(page.key(ui::NamedKey::Right), std::vector<app::Message>{});
    EXPECT_EQ(page.state().config.memory_mb, 4096);
    // Up and Down, which the input leaves, still move the memory.
    EXPECT_EQ(page.key(ui::NamedKey::Up), std::vector<app::Message>{app::msg::MemoryChanged{4608}});
}

TEST(SettingsPage, ADragThatLeavesTheScrollAreaFollowsThePointerToTheFirstStop) {
    SettingsPage page;
    const ui::LayoutNode& slider = page.slider();
    // The thumb's middle for 4096, the second of five stops: the track starts 9 inside the slider
    // and is 18 shorter than it, so at a width of 431 the point is 9 + 0.25 × 413 = 112.25 from
    // the left edge. The press has to hit it for the drag to begin.
    const ui::Point thumb{slider.bounds.x + 9 + 0.25f * (slider.bounds.width - 18), slider.bounds.y + 11};
    (void)page.send(ui::MouseMoved{thumb});
    (void)page.send(ui::MousePressed{thumb});
    // x = 2 lies far left of the page, which starts at 312. A drag keeps following the pointer out
    // there, and the value is held at the first stop, 2048.
    EXPECT_EQ(page.send(ui::MouseMoved{{2, thumb.y}}), std::vector<app::Message>{app::msg::MemoryChanged{2048}});
    (void)page.send(ui::MouseReleased{{2, thumb.y}});
    // Read after the release, so a release that moved the value once more would show.
    EXPECT_EQ(page.state().config.memory_mb, 2048);
}

TEST(SettingsPage, CtrlWheelOverTheSliderStepsAndAPlainWheelScrollsThePage) {
    SettingsPage page;
    const ui::Point over = page.centre_of(page.slider());
    (void)page.send(ui::MouseMoved{over});
    (void)page.send(ui::ModifiersChanged{{.ctrl = true}});
    // The modifier state is kept between events, so the earlier ModifiersChanged still holds for
    // this wheel turn, and the empty one below clears it. With ctrl one notch up is one step, 4096
    // to 4608.
    EXPECT_EQ(page.send(ui::WheelScrolled{over, {0, 1}}), std::vector<app::Message>{app::msg::MemoryChanged{4608}});
    (void)page.send(ui::ModifiersChanged{});
    // The empty list shows that the plain wheel left the slider alone, and the memory stays at the
    // 4608 of the step before.
    EXPECT_EQ(page.send(ui::WheelScrolled{over, {0, -1}}), std::vector<app::Message>{});
    EXPECT_EQ(page.state().config.memory_mb, 4608);
}

// Pixels of the slider: the fill up to the thumb in ACCENT, the rest in BG_INPUT, the thumb's middle ACCENT
// (ACCENT_LIGHT under the pointer) in a ring of BG_WINDOW, at both scales.
class SliderPixels : public ::testing::TestWithParam<float> {};

// Allows a difference of 2 in each channel for rounding. Alpha is not compared, so a check for an
// undrawn place has to ask for the alpha itself.
bool near_colour(QColor got, ui::Color want) {
    auto ch = [](float v) { return int(std::lround(v * 255)); };
    return std::abs(got.red() - ch(want.r)) <= 2 && std::abs(got.green() - ch(want.g)) <= 2 &&
           std::abs(got.blue() - ch(want.b)) <= 2;
}

TEST_P(SliderPixels, FillThumbRingAndRest) {
    const float scale = GetParam();
    ensure_app();
    ui::Interface ui;
    // The card sits at the origin of a window of its own width, so layout coordinates are image
    // coordinates up to the scale. The height of 120 leaves a place below the slider to drag the
    // pointer to.
    ui.rebuild(ui::container(app::view_memory_settings(8192, 16384, 431)).width(431).padding({0, 0, 0, 0}), {431, 120});
    const ui::LayoutNode* slider = nullptr;
    for (const auto* n : find_all(ui.layout(), [](const ui::LayoutNode& n) {
             return n.element && std::holds_alternative<ui::WidgetNode>(n.element->kind);
         }))
        slider = n;
    ASSERT_TRUE(slider);
    const ui::Rect b = slider->bounds;
    const float cx = b.x + 9 + 0.5f * (b.width - 18), cy = b.y + b.height / 2;  // 8192 is the middle stop of five
    // Takes layout coordinates and multiplies them by the scale, then cuts to whole pixels. The
    // sampled points keep clear of edges, so that cut cannot land on a blended pixel.
    auto pixel = [&](QImage& image, float x, float y) { return image.pixelColor(int(x * scale), int(y * scale)); };
    QImage idle = ui.render(scale).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(near_colour(pixel(idle, cx, cy), theme::ACCENT)) << "thumb";
    // The thumb is 18 across, so 8 from its middle is still inside the ring, while the 12 used
    // below is past its radius of 9 and lands on the track.
    EXPECT_TRUE(near_colour(pixel(idle, cx + 8, cy), theme::BG_WINDOW)) << "ring";
    EXPECT_TRUE(near_colour(pixel(idle, cx, cy - 8), theme::BG_WINDOW)) << "ring";
    EXPECT_TRUE(near_colour(pixel(idle, cx, cy + 7), theme::BG_WINDOW)) << "ring";
    EXPECT_TRUE(near_colour(pixel(idle, b.x + 4, cy), theme::ACCENT)) << "fill";
    EXPECT_TRUE(near_colour(pixel(idle, cx - 12, cy), theme::ACCENT)) << "fill up to the thumb";
    EXPECT_TRUE(near_colour(pixel(idle, cx + 12, cy), theme::BG_INPUT)) << "rest";
    EXPECT_TRUE(near_colour(pixel(idle, b.right() - 5, cy), theme::BG_INPUT)) << "rest to the end";
    // The track reaches 3 up and down from the middle, so 4 above it nothing may be painted, and
    // the alpha of 0 proves that.
    EXPECT_EQ(pixel(idle, cx + 12, cy - 4).alpha(), 0) << "the track is 6 high";
    // The thumb is centred on the end of the fill: its ring is as far to the left as to the right.
    const int row = int(cy * scale);
    // Scans the slider's middle row for the outermost ring pixels on both sides. Both ends are
    // inclusive, hence the + 1: pixels 10 to 27 make a width of 18 and a middle of (10 + 27 + 1) /
    // 2 = 19. Dividing by the scale brings both back to layout units.
    int left = -1, right = -1;
    for (int x = 0; x < idle.width(); ++x)
        if (near_colour(idle.pixelColor(x, row), theme::BG_WINDOW)) {
            if (left < 0) left = x;
            right = x;
        }
    EXPECT_NEAR((left + right + 1) / 2.0 / scale, cx, 1.0);
    EXPECT_NEAR((right - left + 1) / scale, 17, 1.01) << "18 across, its outermost pixels blended";
    (void)ui.on_event(ui::MouseMoved{{cx, cy}}, nullptr);
    QImage hovered = ui.render(scale).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(near_colour(pixel(hovered, cx, cy), theme::ACCENT_LIGHT)) << "hovered thumb";
    // Dragged: still light with the pointer gone from the slider.
    (void)ui.on_event(ui::MousePressed{{cx, cy}}, nullptr);
    (void)ui.on_event(ui::MouseMoved{{cx, 110}}, nullptr);
    // The press was on the thumb and the pointer then moved to y = 110, so the light colour here
    // comes from the drag and not from the hover.
    QImage dragged = ui.render(scale).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(near_colour(pixel(dragged, cx, cy), theme::ACCENT_LIGHT)) << "dragged thumb";
}
// 1.5 puts layout edges between pixels, where a thumb or fill rounded on its own would drift away
// from the other.
INSTANTIATE_TEST_SUITE_P(Scales, SliderPixels, ::testing::Values(1.0f, 1.5f));

}  // namespace
}  // namespace qm::screens
