// Under Wine the TLS layer of Windows (Schannel) takes any server certificate unless the transfer names a CA
// file, and then checks the certificate against that file: the test CA is named before the first test, so that
// a trusted peer passes and an untrusted one fails as they do on Linux, where the CA is in the system's store.
#include "net/http.hpp"
#include "support/https_server.hpp"

namespace {

const bool trusted = [] {
    qm::http::trust_only_ca_file(qm::test::HttpsServer::pki_dir() / "ca.crt");
    return true;
}();

}  // namespace
