// The sign-in screen: the hero across the window, the frosted card at the left with the two fields, the
// remember-me choice, the sign-in button and the links, and the window controls at the top right.
#include "app/core/launcher.hpp"
#include "app/views/rules.hpp"
#include "assets/pictures.hpp"
#include "auth/field.hpp"
#include "icons/icons.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

constexpr ui::Font kSemibold{ui::UI_FAMILY, ui::Weight::Semibold};
// These values serve the layout, the cut from the frosted picture and the card's place over the
// hero. All three have to agree, or the glass no longer matches what lies behind it.
constexpr float kCardLeft = 60, kCardWidth = 404, kCardHeight = 520;

// The two words stand in a row without spacing and read as one name in two colours. The whole
// block drags the window although the card around it swallows presses, since the inner area takes
// a press first.
ui::Element header(const ui::ImageHandle& logo) {
    auto brand = ui::column({
                                ui::row({ui::text("Quill").font(kSemibold).size(30).color(theme::TEXT),
                                         ui::text("Marsh").font(kSemibold).size(30).color(theme::CYAN)}),
                                ui::text("ПОСТРОЙ СВОЙ МИР").size(11.5f).color(theme::TEXT_ON_GLASS),
                            })
                     .spacing(6);
    return ui::mouse_area(ui::row({ui::container(ui::image(logo).width(50).height(50))
                                       .padding(10)
                                       .style(theme::auth_logo_style),
                                   std::move(brand)})
                              .spacing(18)
                              .align_y(ui::Align::Center))
        .on_press(to_ui(msg::DragWindow{}));
}

// The icon shows the present state, not what a press will do: `eye_icon` while the password is
// readable, `eye_off_icon` while it is hidden.
ui::Element eye_button(bool password_visible) {
    auto icon = ui::svg(password_visible ? assets::eye_icon() : assets::eye_off_icon()).width(20).height(20).tint(theme::TEXT_ON_GLASS);
    return ui::button(ui::container(std::move(icon)).center())
        .width(26)
        .height(32)
        .padding(0)
        .style(theme::titlebar_button_style)
        .on_press(to_ui(msg::TogglePasswordVisibility{}));
}

ui::Element options_row(bool remember_me) {
    return ui::row({
                       ui::checkbox("Запомнить меня", remember_me)
                           .size(18)
                           .spacing(9)
                           .text_size(13)
                           .style(theme::auth_checkbox_style)
                           .on_toggle([](bool on) { return to_ui(msg::ToggleRememberMe{on}); }),
                       ui::horizontal_space(),
                       ui::button(ui::text("Забыли пароль?").size(13))
                           .padding({5, 10})
                           .style(theme::auth_link_style)
                           .on_press(to_ui(msg::OpenForgotPasswordPage{})),
                   })
        .align_y(ui::Align::Center);
}

ui::Element sign_in_button(bool busy) {
    auto label = ui::row({ui::text(busy ? "Подключение…" : "Войти").font(kSemibold).size(18), ui::text("→").size(22)})
                     .spacing(12)
                     .align_y(ui::Align::Center);
    // Stays empty while a sign-in runs, so `on_press_maybe` gets no message and the button sends
    // nothing until `busy` is over.
    std::optional<ui::Message> press;
    if (!busy) press = to_ui(msg::SubmitLogin{});
    return ui::button(ui::container(std::move(label)).center())
        .width(ui::Fill)
        .height(50)
        .padding(0)
        .style([](const ui::Theme&, ui::ButtonStatus status) { return theme::auth_primary_button_style(status); })
        .on_press_maybe(std::move(press));
}

ui::Element sign_up_line() {
    auto link = ui::button(ui::row({ui::text("Создать аккаунт").size(13), ui::text("→").size(20)})
                               .spacing(10)
                               .align_y(ui::Align::Center))
                    .padding({5, 10})
                    .style(theme::auth_link_style)
                    .on_press(to_ui(msg::OpenRegisterPage{}));
    return ui::container(ui::row({ui::text("Нет аккаунта?").size(13).color(theme::TEXT_ON_GLASS), std::move(link)})
                             .spacing(12)
                             .align_y(ui::Align::Center))
        .center_x();
}

}  // namespace

// The card's top and the cut of the picture depend on the window's size, which is known only
// during layout, so the screen is built in a callback. That callback holds `this`, so the element
// must not outlive the launcher.
ui::Element Launcher::view_auth_screen() const {
    return ui::responsive([this](ui::Size size) { return view_auth_sized(size.width, size.height); });
}

ui::Element Launcher::view_auth_sized(float width, float height) const {
    const float card_top = auth_card_top(height);

    // The text drawn is the launcher's `login_username`, and an edit goes out as a message. Enter
    // sends the same `SubmitLogin` as the button, from either field.
    auto username = ui::text_input("Игровой никнейм", login_username)
                        .id("auth-username")
                        .size(15)
                        .padding({15, 0})
                        .style(theme::auth_input_style)
                        .on_input([](std::string text) { return to_ui(msg::LoginUsernameChanged{std::move(text)}); })
                        .on_submit(to_ui(msg::SubmitLogin{}));
    // The eye button only sends a message; the field masks or shows its text by the value of
    // `password_visible` when the view is built.
    auto password = ui::text_input("Пароль", login_password)
                        .id("auth-password")
                        .secure(!password_visible)
                        .size(15)
                        .padding({15, 0})
                        .style(theme::auth_input_style)
                        .on_input([](std::string text) { return to_ui(msg::LoginPasswordChanged{std::move(text)}); })
                        .on_submit(to_ui(msg::SubmitLogin{}));

    // Each field sits in a press area of its own, so a press on the icon or the padding beside the
    // input asks for focus instead of ending at the card's `Noop`. The side paddings of 40 and 36
    // leave these rows 328 of the card's 404.
    auto column = ui::column({
                                 header(logos.large),
                                 ui::vertical_space(38),
                                 ui::text("С возвращением").font(kSemibold).size(28).color(theme::TEXT),
                                 ui::vertical_space(6),
                                 ui::text("Войдите с учетной записью для игры").size(14).color(theme::TEXT_ON_GLASS),
                                 ui::vertical_space(28),
                                 ui::mouse_area(auth::field(std::move(username), icons::view(icons::Icon::User, 20, theme::TEXT_ON_GLASS)))
                                     .on_press(to_ui(msg::FocusLoginUsername{})),
                                 ui::vertical_space(12),
                                 ui::mouse_area(auth::field(std::move(password), icons::view(icons::Icon::Lock, 20, theme::TEXT_ON_GLASS),
                                                            eye_button(password_visible)))
                                     .on_press(to_ui(msg::FocusLoginPassword{})),
                                 ui::vertical_space(18),
                                 options_row(remember_me),
                                 ui::vertical_space(22),
                                 sign_in_button(login_in_progress),
                                 ui::vertical_space(18),
                                 sign_up_line(),
                                 ui::vertical_space(ui::Fill),
                             })
                      .width(ui::Fill);
    // The rows take 479.5 px, 21.5 more than the 458 that a bottom padding of 22 leaves inside the card: the
    // sign-up line runs into that padding (0.5 px of it stays) instead of being squeezed out of its line.
    ui::Element card = ui::container(std::move(column))
                           .width(kCardWidth)
                           .height(kCardHeight)
                           .padding({40, 36, 0, 40})
                           .style(theme::auth_card_style);

    // The first layer lies lowest, so the frosted picture, or the space in its place, goes in
    // before the card with its rows.
    std::vector<ui::Element> card_layers;
    // Finds the part of the frosted picture that belongs behind the card at this window size, so
    // that the glass continues the hero around it.
    const assets::PixelRect crop = assets::frosted_hero_crop(width, height, kCardLeft, card_top, kCardWidth, kCardHeight);
    if (crop.empty()) {
        // With nothing to cut, a plain space of the card's size keeps the stack at the same two
        // layers and the same extent.
        card_layers.push_back(ui::space(kCardWidth, kCardHeight));
    } else {
        // `Fill` stretches the cut to exactly 404 × 520 whatever its size in pixels; a fit that
        // keeps proportions could trim it or leave a margin and so shift it against the hero.
        card_layers.push_back(ui::image(assets::frosted_hero())
                                  .crop({float(crop.x), float(crop.y), float(crop.width), float(crop.height)})
                                  .width(kCardWidth)
                                  .height(kCardHeight)
                                  .fit(ui::ContentFit::Fill)
                                  .radius(20));
    }
    card_layers.push_back(std::move(card));
    // The card's empty areas take presses too, so that a press between its rows neither drags the window nor
    // reaches the picture beneath.
    ui::Element card_area = ui::mouse_area(ui::stack(std::move(card_layers)).width(kCardWidth).height(kCardHeight))
                                .on_press(to_ui(msg::Noop{}));

    // The window is frameless, so the bare parts of the hero serve as a place to drag it by.
    ui::Element background = ui::mouse_area(ui::image(assets::hero()).width(ui::Fill).height(ui::Fill).fit(ui::ContentFit::Cover))
                                 .on_press(to_ui(msg::DragWindow{}));
    // Padding does the placing: `card_top` from above and 60 from the left.
    ui::Element card_layer = ui::container(std::move(card_area)).padding({card_top, 0, 0, kCardLeft});
    // The drag area takes only the width that the window controls leave, so a press on a control
    // is not taken for a drag.
    ui::Element top_bar = ui::container(ui::row({ui::mouse_area(ui::space(ui::Fill, 36)).on_press(to_ui(msg::DragWindow{})),
                                                 view_window_controls()})
                                            .align_y(ui::Align::Center))
                              .width(ui::Fill)
                              .padding({28, 32, 0, 32});
    // The top bar comes last and so lies above the card and the hero; its controls get a press
    // before the hero's drag area can.
    return ui::stack({std::move(background), std::move(card_layer), std::move(top_bar)}).width(ui::Fill).height(ui::Fill);
}

}  // namespace qm::app
