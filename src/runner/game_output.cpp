/*
 * Turns the raw bytes of the game's pipes into lines and the end of the process into a report.
 * Each reader thread cuts its pipe at line feeds and hands every line to the shared GameRunState,
 * which feeds the console log, the channel and the recent lines. The exit waiter meets the readers
 * through a count: it waits for zero, at most for a limit, before it collects the recent lines.
 * The last reader to leave closes the outputs, or the waiter closes the channel when readers stay
 * too long.
 */
#include "runner/game_output.hpp"

#include <fmt/format.h>

#include <array>

#include "common/log.hpp"
#include "platform/output_text.hpp"

namespace qm::runner {

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

constexpr std::size_t kReadBuffer = 8192;

}  // namespace

std::string decode_process_line(std::string_view bytes) { return platform::decode_output_line(bytes); }

// A plain, case-sensitive substring search on the decoded text.
bool is_hidden_game_line(std::string_view decoded) {
    for (std::string_view marker : {"[authlib-injector]", "/launcher/yggdrasil", "/yggdrasil", "authlibinjector"}) {
        if (decoded.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

// Does nothing without a file, or once the last reader has closed it.
void GameRunState::write_console(std::string_view line) {
    std::lock_guard lock(console_mutex_);
    if (!console_) return;
    // A failed write is ignored: the line still reaches the channel and the recent lines.
    console_->write(line.data(), static_cast<std::streamsize>(line.size()));
    console_->put('\n');
    console_->flush();
    // A stream that has failed once refuses all later writes until its state is cleared.
    console_->clear();
}

// The oldest line makes room: with 500 kept, the next one pushes the first out.
void GameRunState::keep_recent(std::string line) {
    std::lock_guard lock(recent_mutex_);
    while (recent_.size() >= kRecentLinesLimit) recent_.pop_front();
    recent_.push_back(std::move(line));
}

// Returns a copy made under the lock, since readers may still add lines while the report is built.
std::vector<std::string> GameRunState::recent_lines() const {
    std::lock_guard lock(recent_mutex_);
    return {recent_.begin(), recent_.end()};
}

// The lock keeps close_lines from dropping the sender in the middle of a send.
void GameRunState::offer_line(const std::string& line) {
    std::lock_guard lock(lines_mutex_);
    if (lines_) (void)lines_->try_send(line);
}

// May be called twice, by the last reader and by the exit waiter; the second call finds nothing to
// drop.
void GameRunState::close_lines() {
    std::lock_guard lock(lines_mutex_);
    lines_.reset();
}

// Has to run before the thread starts, or a waiter could see zero readers and take the output as
// drained.
void GameRunState::reader_started() {
    std::lock_guard lock(readers_mutex_);
    ++readers_;
}

// The count drops under its own lock and the closing follows outside it, so no two locks are held.
// A waiter can therefore see zero a moment before the log and the channel are closed.
void GameRunState::reader_ended() {
    bool last;
    {
        std::lock_guard lock(readers_mutex_);
        last = --readers_ == 0;
    }
    if (last) {
        {
            std::lock_guard lock(console_mutex_);
            console_.reset();
        }
        close_lines();
    }
    readers_done_.notify_all();
}

bool GameRunState::wait_for_readers(std::chrono::milliseconds limit) {
    std::unique_lock lock(readers_mutex_);
    return readers_done_.wait_for(lock, limit, [&] { return readers_ == 0; });
}

namespace {

void pass_line(std::string_view bytes, OutputStream stream, GameRunState& state) {
    // Removes one line feed and one carriage return before it: "a\r\n" becomes "a".
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.remove_suffix(1);
        if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    }
    std::string decoded = decode_process_line(bytes);
    if (is_hidden_game_line(decoded)) return;
    std::string passed;
    if (stream == OutputStream::Stdout) {
        logger.debug(fmt::format("[MC] {}", decoded));
        passed = std::move(decoded);
    } else {
        logger.warn(fmt::format("[MC ERR] {}", decoded));
        // The prefix marks error output for the receivers of the line: "boom" is passed on as
        // "[ERROR] boom".
        passed = fmt::format("[ERROR] {}", decoded);
    }
    state.write_console(passed);
    state.offer_line(passed);
    state.keep_recent(std::move(passed));
}

}  // namespace

void read_game_output(platform::OutputPipe pipe, OutputStream stream, std::shared_ptr<GameRunState> state) {
    std::array<char, kReadBuffer> buffer;
    std::string line;
    while (true) {
        auto got = pipe.read(buffer.data(), buffer.size());
        if (!got) {
            logger.warn(stream == OutputStream::Stdout ? fmt::format("Ошибка чтения stdout Minecraft: {}", got.error())
                                                       : fmt::format("Ошибка чтения stderr Minecraft: {}", got.error()));
            break;
        }
        if (*got == 0) {
            // The last line without a line feed keeps all of its bytes, a carriage return included.
            if (!line.empty()) pass_line(line, stream, *state);
            break;
        }
        std::string_view chunk(buffer.data(), *got);
        // A chunk can hold several lines or part of one: "ab\ncd" followed by "e\n" gives "ab" and
        // "cde".
        while (!chunk.empty()) {
            auto lf = chunk.find('\n');
            if (lf == std::string_view::npos) {
                line.append(chunk);
                break;
            }
            line.append(chunk.substr(0, lf + 1));
            chunk.remove_prefix(lf + 1);
            pass_line(line, stream, *state);
            line.clear();
        }
    }
    // The pipe is let go before signing off, so a reader that no longer counts holds no pipe.
    pipe = platform::OutputPipe();
    state->reader_ended();
}

// A signal takes precedence over the code: signal 11 gives 139.
std::int32_t exit_code_of(const platform::ProcessExit& exit) {
    if (exit.signal != 0) return 128 + exit.signal;
    return exit.code;
}

void wait_for_game_exit(platform::GameProcess game, std::shared_ptr<GameRunState> state, ExitSender exit,
                        std::chrono::milliseconds drain_limit, std::chrono::milliseconds grace) {
    auto ended = game.wait();
    // -1 stands for a failed wait, where no exit status is known.
    std::int32_t code = ended ? exit_code_of(*ended) : -1;
    // The game and its group are gone; what they wrote last may still be in the pipes.
    state->wait_for_readers(drain_limit);
    (void)exit.send(make_exit_info(state->recent_lines(), code));
    { [[maybe_unused]] ExitSender done = std::move(exit); }  // the report is out
    // Whatever still holds the pipes open (a process that left the game's group) keeps them for itself.
    if (!state->wait_for_readers(grace)) state->close_lines();
}

}  // namespace qm::runner
