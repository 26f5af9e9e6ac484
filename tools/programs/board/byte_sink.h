#pragma once

#include <memory>
#include <string_view>

#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel {

// Where the board's bytes go: standard output or a pseudo-terminal.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws std::system_error when the other side has gone.
    virtual void write(std::string_view bytes) = 0;
    // Closes the line as an unplugged board does.
    virtual void hang_up() = 0;
};

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    void hang_up() override;

private:
    int fd_;
};

class PtySink : public ByteSink {
public:
    PtySink() = default;
    const std::string& slave_path() const { return pty_.slave_path(); }
    void write(std::string_view bytes) override { pty_.write(bytes); }
    void hang_up() override { pty_.hang_up(); }

private:
    PseudoTerminal pty_;
};

}  // namespace quorvel
