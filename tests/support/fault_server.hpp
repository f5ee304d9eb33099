// A scripted HTTP/1.1 server on loopback for the object-store client's failure paths: chosen status codes and
// bodies, stalls before the head and in the middle of the body, bodies cut short, odd listings. It records
// every request with the time it arrived. Each connection carries one exchange ("Connection: close").
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

struct FaultReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds stall_before_head{0};
    // After this many body bytes, wait `stall` before sending the rest.
    std::optional<std::size_t> stall_after_bytes;
    std::chrono::milliseconds stall{0};
    // Announce the whole body, send only this many bytes, and close.
    std::optional<std::size_t> truncate_after;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::chrono::steady_clock::time_point at;
};

class FaultServer {
public:
    // The handler answers the n-th request (0-based).
    using Handler = std::function<FaultReply(const RecordedRequest&, std::size_t index)>;
    explicit FaultServer(Handler handler);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;
    std::vector<RecordedRequest> requests() const;

private:
    void accept_loop();
    void serve(std::intptr_t fd);
    // Waits unless the server is stopping; false when it is.
    bool pause(std::chrono::milliseconds d);

    Handler handler_;
    std::intptr_t listen_fd_ = -1;  // a socket of either system
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace qm::test
