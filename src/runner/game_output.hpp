// The supervision of one game run: two readers drain the game's standard output and error line by line (each
// line decoded, filtered, logged, written to the build's console log, offered to the pipeline without waiting
// and kept among the last 500 lines), and the exit waiter turns the game's end and those lines into one
// `ProcessExitInfo`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "platform/game_process.hpp"
#include "runner/launch_records.hpp"

namespace qm::runner {

inline constexpr std::size_t kRecentLinesLimit = 500;
// How long the exit report waits for the readers to drain the pipes after the game has ended: the last lines
// usually hold the stack trace of a crash.
inline constexpr std::chrono::milliseconds kReaderDrainLimit{2000};
// How long after the exit report the readers may still pass lines on. A process that the game started and that
// left the game's group may keep the pipes open for as long as it likes: past this the lines go to the console
// log only, and the launch's event stream can end.
inline constexpr std::chrono::milliseconds kReaderGraceAfterReport{2000};
// The capacity of the channel of game lines towards the pipeline.
inline constexpr std::size_t kGameLineCapacity = 200;

using GameLineSender = Channel<std::string>::Sender;
using ExitSender = Channel<ProcessExitInfo>::Sender;

// One line of output (without its line end) as text: UTF-8, every invalid sequence replaced by U+FFFD.
std::string decode_process_line(std::string_view bytes);

// True for lines that mention the authentication agent or its address; they are dropped before anything else.
bool is_hidden_game_line(std::string_view decoded);

enum class OutputStream { Stdout, Stderr };

// What the threads of one run share. Each lock guards one thing and no thread holds two at once.
class GameRunState {
public:
    // `console_log`: the file to write, or nothing when it could not be opened. `lines`: where the lines are
    // offered to the pipeline, if anywhere.
    explicit GameRunState(std::unique_ptr<std::ofstream> console_log, std::optional<GameLineSender> lines = std::nullopt)
        : console_(std::move(console_log)), lines_(std::move(lines)) {}

    void write_console(std::string_view line);
    // Offers the line to the pipeline without waiting: one that lags behind loses lines for the debug console only.
    void offer_line(const std::string& line);
    // No line is offered any more: the pipeline's channel of lines ends once nobody else holds it.
    void close_lines();
    void keep_recent(std::string line);
    std::vector<std::string> recent_lines() const;

    // The readers register before they start and sign off when they end; the last one closes the console log and
    // the lines.
    void reader_started();
    void reader_ended();
    // Waits until no reader runs, at most `limit`; true when they all ended.
    bool wait_for_readers(std::chrono::milliseconds limit);

private:
    std::mutex console_mutex_;
    std::unique_ptr<std::ofstream> console_;
    std::mutex lines_mutex_;
    std::optional<GameLineSender> lines_;
    mutable std::mutex recent_mutex_;
    std::deque<std::string> recent_;
    std::mutex readers_mutex_;
    std::condition_variable readers_done_;
    int readers_ = 0;
};

// The body of a reader thread: reads the pipe to its end (or a read error) through an 8192-byte buffer.
// The caller has called `state->reader_started()`.
void read_game_output(platform::OutputPipe pipe, OutputStream stream, std::shared_ptr<GameRunState> state);

// The exit code of the report: the exit status, or 128 plus the signal that ended the game, as shells show it.
std::int32_t exit_code_of(const platform::ProcessExit& exit);

// The body of the exit waiter: waits for the game (and the end of its group), gives the readers up to
// `drain_limit` to pass on what is still in the pipes, then sends the report; readers that still run then get
// `grace` more before the lines are closed.
void wait_for_game_exit(platform::GameProcess game, std::shared_ptr<GameRunState> state, ExitSender exit,
                        std::chrono::milliseconds drain_limit = kReaderDrainLimit,
                        std::chrono::milliseconds grace = kReaderGraceAfterReport);

}  // namespace qm::runner
