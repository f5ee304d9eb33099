// A scripted local HTTPS (or plain HTTP) server for the tests: tests/peers/https_server.py on 127.0.0.1, with
// routes set per test (status, headers, body, delay, a dropped connection, a stalled body, a server that never
// answers) and a log of every request it received (method, target, headers, body).
// Its certificate comes from the test PKI that scripts/setup makes (the CA is in the system trust store); the
// untrusted variant serves a self-signed certificate that no store knows.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/support.hpp"

namespace qm::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Route {
    enum class Action { Respond, Drop, Hang, StallBody };
    enum class Length { Announced, Chunked };

    std::string method = "*";  // "GET", "POST", ... or "*"
    std::string path;          // the request target (path and query) exactly as sent
    bool prefix = false;       // match targets that begin with `path`
    int status = 200;
    std::optional<std::string> reason;  // the standard phrase when absent
    HeaderList headers;
    std::string body;
    std::optional<std::uint64_t> body_size;       // a body of that many "x" instead of `body`
    Length length = Length::Announced;            // Chunked: no Content-Length
    std::optional<std::uint64_t> content_length;  // announced instead of the real size
    std::chrono::milliseconds delay{0};           // before the head
    Action action = Action::Respond;
    std::uint64_t stall_after = 0;  // StallBody: bytes of the body sent before the server goes silent
    // The body streamed from this file, with its exact size announced (unless `content_length` says other).
    std::optional<std::filesystem::path> body_file;
    // The body sent `drip_bytes` at a time, `drip_interval` apart: slow, yet never silent for longer.
    std::uint64_t drip_bytes = 0;
    std::chrono::milliseconds drip_interval{0};
    // When not empty, the route matches only a request whose body is a JSON object with each of these members
    // holding exactly this text (a sign-in route that knows one account, say).
    std::vector<std::pair<std::string, std::string>> json_members;
    // The n-th request that matches is answered by turns[n], the last one once they are used up; of a turn only
    // its answer counts (its method and path are ignored).
    std::vector<Route> turns;

    // A JSON answer with the given status.
    static Route answer(std::string method, std::string path, int status, std::string body);
    // A redirect of any method to `location` (sent as given), with a short body as servers send one.
    static Route redirect(std::string path, std::string location, int status = 302);
};

struct LoggedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;
    HeaderList headers;
    std::string body;
    int peer_port = 0;  // the client's port: equal for requests on one kept-alive connection
    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

class HttpsServer {
public:
    enum class Mode { Trusted, Untrusted, Plain };
    explicit HttpsServer(Mode mode = Mode::Trusted);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    int pid() const { return process_->pid(); }
    // "https://127.0.0.1:<port>" ("https://localhost:<port>" on Windows; "http://127.0.0.1:<port>" for
    // Mode::Plain), without a trailing slash.
    std::string base_url() const;
    std::string url(std::string_view target) const { return base_url() + std::string(target); }

    void set_routes(const std::vector<Route>& routes);
    void add_route(Route route);
    std::vector<LoggedRequest> requests() const;
    void clear_requests();

    // The folder of the test PKI: QM_TEST_PKI_DIR, else /var/lib/quillmarsh-test-pki.
    static std::filesystem::path pki_dir();

private:
    void write_routes();

    Mode mode_;
    TempDir dir_;
    std::vector<Route> routes_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

}  // namespace qm::test
