#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/dialogs.h"
#include "core/intake.h"
#include "serial_link/line_gatherer.h"
#include "serial_link/port.h"
#include "view/display.h"

namespace quorvel::testing {

// What happened, in order, across the fakes: "open /dev/x", "view", "wait 0.5", ...
using EventLog = std::vector<std::string>;

// Time stands still unless a test or a wait moves it.
class FakeClock : public Clock {
public:
    double now() override { return t; }
    void wait(double seconds) override {
        waits.push_back(seconds);
        t += seconds;
    }

    double t = 1000.0;
    // Every wait, in seconds, in order.
    std::vector<double> waits;
};

// A board on the other end: the bytes queued by the test arrive, each string at once, when the
// loop next takes a line; the real LineGatherer makes lines of them on the test's clock.
class FakePort : public Port {
public:
    FakePort(EventLog& log, Clock& clock) : log_(log), clock_(clock) {}

    void open(const std::string& device) override {
        log_.push_back("open " + device);
        if (refuse_open) {
            throw PortError(device + ": Permission denied");
        }
        open_ = true;
    }
    void set_dtr(bool) override {}
    void discard_input() override {
        lines.clear();
        gatherer_.clear();
    }
    std::optional<std::string> take_line() override {
        if (vanished) {
            // As an unplugged device does: one failure, and the port is no longer open.
            vanished = false;
            open_ = false;
            throw PortError("/dev/fake: No such device");
        }
        if (read_error) {
            throw PortError(*read_error);
        }
        for (const std::string& bytes : lines) {
            gatherer_.add(bytes, clock_.now());
        }
        if (lines.empty()) {
            gatherer_.add({}, clock_.now());
        }
        lines.clear();
        return gatherer_.take_line();
    }
    std::optional<double> line_due() const override { return gatherer_.line_due(); }
    bool is_open() const override { return open_; }
    void close() override { open_ = false; }

    std::deque<std::string> lines;
    bool refuse_open = false;
    bool vanished = false;
    std::optional<std::string> read_error;

private:
    EventLog& log_;
    Clock& clock_;
    LineGatherer gatherer_;
    bool open_ = false;
};

class FakeBackend : public PortBackend {
public:
    FakeBackend(EventLog& log, Clock& clock, PortList ports)
        : log_(log), clock_(clock), ports_(std::move(ports)) {}

    PortList list_ports() override { return ports_; }
    std::unique_ptr<Port> create_port() override {
        auto port = std::make_unique<FakePort>(log_, clock_);
        port->refuse_open = refuse_open;
        last_port = port.get();
        return port;
    }

    FakePort* last_port = nullptr;
    // The ports made from now on cannot be opened.
    bool refuse_open = false;

private:
    EventLog& log_;
    Clock& clock_;
    PortList ports_;
};

class FakeDialogs : public Dialogs {
public:
    void show_error(const std::string& title, const std::string&) override {
        shown.push_back(title);
        if (on_shown) {
            on_shown();
        }
    }
    void show_warning(const std::string& title, const std::string&) override {
        shown.push_back(title);
    }
    std::optional<int> ask_number(const std::string&, const std::string&) override {
        return answer;
    }

    std::optional<int> answer;
    std::vector<std::string> shown;
    std::function<void()> on_shown;
};

struct Frame {
    DistTable dist;
    double angle;
};

// Records what the loop asks of the window.
class FakeDisplay : public Display {
public:
    void draw_frame(std::span<const double, CELLS>, std::span<const std::int64_t, CELLS> dist,
                    double angle) override {
        if (draw_error) {
            throw std::runtime_error(*draw_error);
        }
        Frame frame{{}, angle};
        std::copy(dist.begin(), dist.end(), frame.dist.begin());
        frames.push_back(frame);
    }
    void pump() override { ++pumps; }
    void wait_and_pump(std::optional<double> at_most) override {
        ++waits;
        wait_limits.push_back(at_most);
        if (on_wait) {
            on_wait();
        }
    }
    void show_status(const ConnectionStatus& status) override { statuses.push_back(status); }
    bool is_closed() const override { return closed; }

    std::vector<Frame> frames;
    // Every status shown, in order.
    std::vector<ConnectionStatus> statuses;
    int pumps = 0;
    int waits = 0;
    // What each wait was given: how long it may sleep at most, or nothing for as long as it takes.
    std::vector<std::optional<double>> wait_limits;
    bool closed = false;
    std::optional<std::string> draw_error;
    std::function<void()> on_wait;
};

}  // namespace quorvel::testing
