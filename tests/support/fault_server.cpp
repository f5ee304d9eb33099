/*
 * Accepts loopback connections on one thread and serves each on a thread of its own. That thread
 * reads the request head, records it, asks the handler for a reply and sends the reply with the
 * stalls or the cut it asks for. The mutex guards the stop flag, the recorded requests and the
 * list of connection threads while the acceptor runs. The handler is called without the mutex and
 * from several threads at once when connections overlap, so state it shares needs its own
 * protection. Request bodies are not parsed or recorded.
 */
#include "support/fault_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qm::test {
namespace {

// The few socket calls that differ between the two systems.
#ifdef _WIN32
using Socket = SOCKET;
using SocketLength = int;
constexpr int kNoSignal = 0;  // a closed peer fails the send, and raises nothing
constexpr int kShutWrite = SD_SEND;
int poll_socket(pollfd* p, int timeout_ms) { return ::WSAPoll(p, 1, timeout_ms); }
void close_socket(Socket s) { ::closesocket(s); }
Socket open_socket() {
    // Windows needs this before any socket call; repeated calls are allowed and merely counted.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    return ::socket(AF_INET, SOCK_STREAM, 0);
}
#else
using Socket = int;
using SocketLength = socklen_t;
// Without it, writing to a client that has hung up would raise SIGPIPE and end the test process.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutWrite = SHUT_WR;
int poll_socket(pollfd* p, int timeout_ms) { return ::poll(p, 1, timeout_ms); }
void close_socket(Socket s) { ::close(s); }
Socket open_socket() { return ::socket(AF_INET, SOCK_STREAM, 0); }
#endif

Socket socket_of(std::intptr_t fd) { return static_cast<Socket>(fd); }

// One send may take just part of the data, so the rest is offered again until none is left. False
// means the connection failed.
bool send_all(Socket fd, std::string_view data) {
    while (!data.empty()) {
        auto n = ::send(fd, data.data(), static_cast<int>(data.size()), kNoSignal);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string lower(std::string s) {
    // Passing a negative char to tolower is undefined, hence the unsigned step.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

FaultServer::FaultServer(Handler handler) : handler_(std::move(handler)) {
    const Socket s = open_socket();
    listen_fd_ = static_cast<std::intptr_t>(s);
#ifndef _WIN32
    // (On Windows the same option would let another program take the port over.)
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    // The port stays zero, which lets the system pick a free one; getsockname below reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0)
        throw std::runtime_error("fault server: cannot listen");
    SocketLength len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because the loop uses the listening socket at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FaultServer::~FaultServer() {
    {
        // Set under the mutex, so that a thread in pause() cannot check the flag, miss the notice
        // and then sleep its full time.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_cv_.notify_all();
    // Joined before the connections: after this the list no longer grows, and it can be walked
    // without the mutex. Holding the mutex here would deadlock, since the threads take it to see
    // the flag.
    acceptor_.join();
    close_socket(socket_of(listen_fd_));
    for (auto& t : connections_) t.join();
}

std::string FaultServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> FaultServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FaultServer::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    // The predicate makes a pause that begins during shutdown return at once.
    return !stopping_cv_.wait_for(lock, d, [this] { return stopping_; });
}

void FaultServer::accept_loop() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd p{socket_of(listen_fd_), POLLIN, 0};
        // The short timeout brings the loop back to the stop flag, so the destructor is not held
        // up by a wait for clients.
        if (poll_socket(&p, 50) <= 0) continue;
        const Socket fd = ::accept(socket_of(listen_fd_), nullptr, nullptr);
#ifdef _WIN32
        if (fd == INVALID_SOCKET) continue;
#else
        if (fd < 0) continue;
#endif
        std::lock_guard lock(mutex_);
        // Finished threads stay in the list until the destructor joins them.
        connections_.emplace_back([this, fd] {
            serve(static_cast<std::intptr_t>(fd));
            close_socket(fd);
        });
    }
}

void FaultServer::serve(std::intptr_t connection) {
    const Socket fd = socket_of(connection);
    std::string head;
    char buf[4096];
    // The whole head is searched after each read, since the blank line may arrive split between
    // two.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll_socket(&p, 100) <= 0) {
            std::lock_guard lock(mutex_);
            // Lets shutdown end a connection whose client never completes its request.
            if (stopping_) return;
            continue;
        }
        auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    RecordedRequest r;
    r.at = std::chrono::steady_clock::now();
    auto line_end = head.find("\r\n");
    auto request_line = head.substr(0, line_end);
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.find(' ', sp1 + 1);
    r.method = request_line.substr(0, sp1);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from 4.
    r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (auto pos = line_end + 2; pos < head.size();) {
        auto end = head.find("\r\n", pos);
        // An empty line, where the next break is at pos itself, ends the headers.
        if (end == std::string::npos || end == pos) break;
        auto line = head.substr(pos, end - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A header sent twice keeps its last value.
            r.headers[lower(line.substr(0, colon))] = value;
        }
        pos = end + 2;
    }
    std::size_t index;
    {
        std::lock_guard lock(mutex_);
        // Taken under the same lock as the push, so the index given to the handler is the
        // request's place in requests().
        index = requests_.size();
        requests_.push_back(r);
    }
    // The mutex is free here, so a handler may call requests() and a slow one does not hold up
    // other connections.
    FaultReply reply = handler_(r, index);

    if (reply.stall_before_head.count() > 0 && !pause(reply.stall_before_head)) return;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    bool has_type = false;
    for (const auto& [k, v] : reply.headers) {
        out += k + ": " + v + "\r\n";
        if (lower(k) == "content-type") has_type = true;
    }
    if (!has_type) out += "Content-Type: application/xml\r\n";
    // Announces the full size even for a body that will be cut.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!send_all(fd, out)) return;

    std::string_view body = reply.body;
    // Takes precedence over a stall in the body. With a body of 100 bytes and a limit of 10, the
    // client is promised 100, gets 10 and sees the connection close.
    if (reply.truncate_after) {
        send_all(fd, body.substr(0, std::min(*reply.truncate_after, body.size())));
        return;
    }
    if (reply.stall_after_bytes) {
        // Zero is valid: the head goes out, then the stall comes before the first body byte.
        auto first = std::min(*reply.stall_after_bytes, body.size());
        if (!send_all(fd, body.substr(0, first))) return;
        body.remove_prefix(first);
        if (!pause(reply.stall)) return;
    }
    send_all(fd, body);
    ::shutdown(fd, kShutWrite);
    // Let the client read to the end before the socket closes.
    pollfd p{fd, POLLIN, 0};
    // Ends early once the client closes its side, and after one second in any case.
    poll_socket(&p, 1000);
}

}  // namespace qm::test
