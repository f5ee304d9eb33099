// Boot on the launcher's own ports against a real Secret Service (tests/support/with_keyring.sh gives the
// program a private one and a fresh HOME): a session stored through the product's store is the one the
// start-up restore takes.
#include <gtest/gtest.h>

#include "app/environment_start.hpp"
#include "app/core/launcher.hpp"
#include "app/runtime/product_ports.hpp"
#include "main/session.hpp"

namespace qm {
namespace {

TEST(BootWithTheSystemKeyring, PreparesTheRestoreWithTheStoredSession) {
    api::AuthResponse answer{"access-9", "refresh-9", "client-of-the-session", "t1", "t2", {"uuid-9", "Steve", {}, {}, {}}};
    const auto store = test::environment_session_store();
    auto saved = store.save(answer);
    ASSERT_TRUE(saved) << saved.error().cause;

    app::ports::ProductPorts product({"quillmarsh-launcher"}, config::DataFolders::from_environment());
    auto [state, first] = app::Launcher::boot(product.ports());
    EXPECT_TRUE(state.restoring_session);
    EXPECT_EQ(state.status_message, "Восстановление сессии...");

    std::vector<app::fx::Resume> restores;
    for (const auto& step : first.steps())
        if (const auto* e = std::get_if<app::fx::Effect>(&step))
            if (const auto* r = std::get_if<app::fx::Resume>(e)) restores.push_back(*r);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].session.refresh_token, "refresh-9");
    EXPECT_EQ(restores[0].session.metadata.client_token, "client-of-the-session");
    EXPECT_EQ(restores[0].session.metadata.profile_name, "Steve");
    EXPECT_EQ(restores[0].settings, state.config);

    ASSERT_TRUE(store.clear());
    auto [signed_out, none] = app::Launcher::boot(product.ports());
    EXPECT_FALSE(signed_out.restoring_session);
}

}  // namespace
}  // namespace qm
