/*
 * Runs a Python server as a child process and talks to it through two files in a temporary folder:
 * the routes, written here, and the request log, read here. The constructor writes the routes,
 * starts the process and waits for the line that carries its port. Later route changes rewrite the
 * whole file, and requests() parses the whole log again on each call.
 */
#include "support/https_server.hpp"

#include <cstdlib>
#include <stdexcept>

#include "common/json.hpp"
#include "common/text.hpp"

namespace qm::test {

namespace {

// The server script of tests/peers. (Not found through __FILE__: a compiler cache with a base folder makes
// that path relative to the build folder, which is not where the tests run.)
std::filesystem::path script_path() { return std::filesystem::path(QM_SOURCE_DIR) / "tests" / "peers" / "https_server.py"; }

// Debian's interpreter, never whatever a version manager put first on PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Optional members are left out when unset, so the script can tell "not given" from an empty
// value.
json::Ordered route_json(const Route& r) {
    json::Ordered o;
    o["method"] = r.method;
    o["path"] = r.path;
    o["prefix"] = r.prefix;
    o["status"] = r.status;
    if (r.reason) o["reason"] = *r.reason;
    o["headers"] = json::Ordered::array();
    // Pairs in an array, not an object, so that order and repeated names survive.
    for (const auto& [k, v] : r.headers) o["headers"].push_back({k, v});
    // A given size takes the place of the body text, which is then not written at all.
    if (r.body_size) o["body_size"] = *r.body_size;
    else o["body"] = r.body;
    o["length"] = r.length == Route::Length::Chunked ? "chunked" : "announced";
    if (r.content_length) o["content_length"] = *r.content_length;
    o["delay_ms"] = r.delay.count();
    switch (r.action) {
        case Route::Action::Respond: o["action"] = "respond"; break;
        case Route::Action::Drop: o["action"] = "drop"; break;
        case Route::Action::Hang: o["action"] = "hang"; break;
        case Route::Action::StallBody: o["action"] = "stall_body"; break;
    }
    o["stall_after"] = r.stall_after;
    // Goes through peer_path, like the paths on the server's command line.
    if (r.body_file) o["body_file"] = peer_path(*r.body_file);
    // The interval is written just with a non-zero byte count; alone it has no effect.
    if (r.drip_bytes != 0) {
        o["drip_bytes"] = r.drip_bytes;
        o["drip_interval_ms"] = r.drip_interval.count();
    }
    if (!r.json_members.empty()) {
        o["json_members"] = json::Ordered::object();
        for (const auto& [k, v] : r.json_members) o["json_members"][k] = v;
    }
    if (!r.turns.empty()) {
        o["turns"] = json::Ordered::array();
        // Each turn is a complete route with its own status, headers and action, converted by the
        // same function.
        for (const auto& t : r.turns) o["turns"].push_back(route_json(t));
    }
    return o;
}

// A member that is missing or not a string gives an empty string, so callers cannot tell these
// cases apart.
std::string text_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m && m->kind() == json::Kind::String ? m->as_string() : std::string();
}

}  // namespace

Route Route::answer(std::string method, std::string path, int status, std::string body) {
    Route r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// The method stays at Route's default. The location is used in both the header and the body, so it
// is not moved from.
Route Route::redirect(std::string path, std::string location, int status) {
    Route r;
    r.path = std::move(path);
    r.status = status;
    r.headers = {{"Location", location}, {"Content-Type", "text/html"}};
    r.body = "<a href=\"" + location + "\">moved</a>";
    return r;
}

// Names match without regard to ASCII case, and the first match wins; further values of a repeated
// header are in the headers list.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (text::iequals_ascii(k, name)) return v;
    return std::nullopt;
}

std::filesystem::path HttpsServer::pki_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* d = std::getenv("QM_TEST_PKI_DIR"); d && *d) return d;
    return "/var/lib/quillmarsh-test-pki";
}

HttpsServer::HttpsServer(Mode mode) : mode_(mode) {
    // The file must exist before the process starts, as its path is passed on the command line.
    write_routes();
    std::vector<std::string> args = {kPython, peer_path(script_path()), "--routes", peer_path(dir_ / "routes.json"),
                                     "--log", peer_path(dir_ / "requests.jsonl")};
    if (mode != Mode::Plain) {
        // Trusted takes server.crt and server.key; the other TLS mode takes untrusted.crt and
        // untrusted.key.
        std::string name = mode == Mode::Trusted ? "server" : "untrusted";
        auto cert = pki_dir() / (name + ".crt"), key = pki_dir() / (name + ".key");
        // Checked here so that a missing file gives a message naming the remedy, not a failed
        // start after the wait.
        if (!std::filesystem::exists(cert) || !std::filesystem::exists(key))
            throw std::runtime_error("the test PKI is missing in " + peer_path(pki_dir()) + ": run scripts/setup");
        args.insert(args.end(), {"--cert", peer_path(cert), "--key", peer_path(key)});
    }
    process_ = std::make_unique<Process>(Process::Options{.args = args, .peer = true});
    // The port is not known until this line appears; after 20 seconds without it the constructor
    // throws with the server's error output.
    if (!process_->wait_for_output("READY ", std::chrono::seconds(20), false))
        throw std::runtime_error("the test server did not start: " + process_->err());
    auto out = process_->out();
    // Six is the length of "READY ": from "READY 40123" atoi reads 40123 and stops at the first
    // character that is not a digit.
    port_ = std::atoi(out.c_str() + out.find("READY ") + 6);
}

HttpsServer::~HttpsServer() = default;

std::string HttpsServer::base_url() const {
    if (mode_ == Mode::Plain) return "http://127.0.0.1:" + std::to_string(port_);
#ifdef _WIN32
    // The TLS layer on Windows (Schannel, as Wine has it) matches the server's DNS names only, never an address
    // in the certificate: the server is reached by its name there.
    return "https://localhost:" + std::to_string(port_);
#else
    return "https://127.0.0.1:" + std::to_string(port_);
#endif
}

void HttpsServer::set_routes(const std::vector<Route>& routes) {
    routes_ = routes;
    write_routes();
}

void HttpsServer::add_route(Route route) {
    // Added after the existing routes, which stay; set_routes replaces them all.
    routes_.push_back(std::move(route));
    write_routes();
}

void HttpsServer::write_routes() {
    json::Ordered doc;
    doc["routes"] = json::Ordered::array();
    for (const auto& r : routes_) doc["routes"].push_back(route_json(r));
    // Written beside and renamed over, so that the server never reads half a file.
    auto tmp = dir_ / "routes.json.tmp";
    write_file(tmp, json::compact(doc));
    std::filesystem::rename(tmp, dir_ / "routes.json");
}

std::vector<LoggedRequest> HttpsServer::requests() const {
    std::vector<LoggedRequest> out;
    // A log that does not exist yet reads as empty text, which gives no requests.
    std::string log = read_file(dir_ / "requests.jsonl");
    for (auto line : text::split(log, '\n')) {
        // The newline after the last entry leaves an empty piece.
        if (text::trim_ascii(line).empty()) continue;
        auto v = json::parse(line);
        // Throws instead of skipping, so that a test never counts fewer requests than were logged.
        if (!v) throw std::runtime_error("unreadable request log line: " + std::string(line));
        LoggedRequest r;
        r.method = text_member(*v, "method");
        r.target = text_member(*v, "target");
        r.path = text_member(*v, "path");
        r.query = text_member(*v, "query");
        r.body = text_member(*v, "body");
        // Without an unsigned number here, the port keeps its default.
        if (const json::Value* p = v->find("peer_port"); p && p->kind() == json::Kind::UInt)
            r.peer_port = static_cast<int>(p->as_uint());
        // Entries that are not name and value pairs are skipped.
        if (const json::Value* h = v->find("headers"))
            for (const auto& pair : h->items())
                if (pair.items().size() == 2)
                    r.headers.emplace_back(pair.items()[0].as_string(), pair.items()[1].as_string());
        out.push_back(std::move(r));
    }
    return out;
}

// Empties the log in place and does not delete it; the routes stay as they are.
void HttpsServer::clear_requests() { write_file(dir_ / "requests.jsonl", ""); }

}  // namespace qm::test
