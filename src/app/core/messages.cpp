// Every message type sits at the index of its tag: the screens and the logs rely on the numbers.
#include "app/core/messages.hpp"

#include <array>
#include <ostream>

namespace qm::app {

#define QM_APP_TAG_CHECK(tag, name) static_assert(tag_of<msg::name> == (tag), "msg::" #name " is not at its tag");
QM_APP_MESSAGES(QM_APP_TAG_CHECK)
#undef QM_APP_TAG_CHECK

namespace {
#define QM_APP_NAME(tag, name) #name,
constexpr std::array kNames{QM_APP_MESSAGES(QM_APP_NAME)};
#undef QM_APP_NAME
static_assert(kNames.size() == std::variant_size_v<Message>);
}  // namespace

std::string_view message_name(const Message& message) { return kNames[message.index()]; }

std::ostream& msg::operator<<(std::ostream& os, const Message& message) {
    return os << message_name(message) << " (" << message.index() << ")";
}

}  // namespace qm::app
