#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tools/programs/board/board_stream.h"
#include "tools/programs/board/pace.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {

// A simulated board on a pseudo-terminal of its own, written from a helper thread so that the
// program's loop keeps its one thread. `script` gets the terminal and a function that sends one
// piece at the line's pace; `done()` turns true when the script has finished.
class BoardThread {
public:
    using Send = std::function<void(const Piece&)>;
    using Script = std::function<void(PseudoTerminal&, const Send&)>;

    explicit BoardThread(Script script) : pty_(std::make_unique<PseudoTerminal>()) {
        thread_ = std::jthread([this, script = std::move(script)] {
            script(*pty_, [this](const Piece& piece) { send(piece); });
            done_ = true;
        });
    }
    ~BoardThread() { thread_.join(); }

    const std::string& device() const { return pty_->slave_path(); }
    bool done() const { return done_; }

private:
    void send(const Piece& piece) {
        pty_->write(piece.bytes);
        // A write held up by a full terminal resumes the pace rather than racing to catch up.
        due_ = std::max(due_, std::chrono::steady_clock::now()) +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(
                       pace_seconds(piece.bytes.size(), true, std::nullopt)));
        std::this_thread::sleep_until(due_);
    }

    std::unique_ptr<PseudoTerminal> pty_;
    std::chrono::steady_clock::time_point due_ = std::chrono::steady_clock::now();
    std::atomic<bool> done_{false};
    std::jthread thread_;
};

}  // namespace quorvel::testing
