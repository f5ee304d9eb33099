// The launcher's own run as the process entry starts it, for the tests that run the product in their own
// process under a fresh HOME: the folders come from the environment, once, as the entry finds them, and the
// session store the tests look into lies in those folders over the system's credential store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/runtime/run.hpp"
#include "main/session.hpp"

namespace qm::test {

inline app::StartUp environment_start(std::vector<std::string> args = {"quillmarsh-launcher"},
                                      std::shared_ptr<app::OutsideRequests> requests =
                                          std::make_shared<app::OutsideRequests>()) {
    return app::StartUp{std::move(args), config::DataFolders::from_environment(), std::move(requests)};
}

inline session::SessionStore environment_session_store() {
    static session::SystemKeyring keyring;
    return session::SessionStore(session::session_files(config::DataFolders::from_environment()), keyring);
}

}  // namespace qm::test
