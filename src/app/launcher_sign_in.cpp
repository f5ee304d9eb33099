// The sign-in form, session and overlay arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

// These overloads are told apart by message type alone, and none reads its message, which is why
// the parameters have no names.
Task Launcher::Arms::operator()(msg::TabKeyPressed&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LoginUsernameChanged&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LoginPasswordChanged&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::FocusLoginUsername&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::FocusLoginPassword&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::TogglePasswordVisibility&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ToggleRememberMe&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::SubmitLogin&) { return Task::none(); }
// The messages come by non-const reference, so an arm can move large values out of one instead of
// copying them. An arm that does so leaves the caller's message in a moved-from state; the bodies
// here leave it as it came.
Task Launcher::Arms::operator()(msg::AuthFinished&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::Logout&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LogoutFinished&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::PlayerHeadCheckFinished&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CloseWelcomeOverlay&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CloseUpdatedNotice&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OverlayTimerTick&) { return Task::none(); }

}  // namespace qm::app
