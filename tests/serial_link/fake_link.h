#pragma once

#include <deque>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/dialogs.h"
#include "serial_link/port.h"
#include "serial_link/serial_link.h"

namespace quorvel::testing {

// One ordered record of everything the link did: console lines, port calls, waits and boxes.
using Journal = std::vector<std::string>;

// Console lines reach the journal only when flushed, as a reader on a pipe would see them.
class JournalBuffer : public std::stringbuf {
public:
    explicit JournalBuffer(Journal& journal)
        : std::stringbuf(std::ios_base::out | std::ios_base::app), journal_(journal) {}

protected:
    int sync() override {
        const std::string text = str();
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             end = text.find('\n', start)) {
            journal_.push_back("say " + text.substr(start, end - start));
            start = end + 1;
        }
        str(text.substr(start));
        return 0;
    }

private:
    Journal& journal_;
};

class JournalConsole {
public:
    explicit JournalConsole(Journal& journal) : buffer_(journal), stream_(&buffer_) {}
    std::ostream& stream() { return stream_; }

private:
    JournalBuffer buffer_;
    std::ostream stream_;
};

// Thrown by FakeClock to stand for an interruption that is not a std::exception.
struct Interrupted {};

class FakeClock : public Clock {
public:
    explicit FakeClock(Journal& journal) : journal_(journal) {}

    double now() override { return elapsed_; }
    void wait(double seconds) override {
        std::ostringstream entry;
        entry << "wait " << seconds;
        journal_.push_back(entry.str());
        elapsed_ += seconds;
        if (++waits_ == interrupt_at_wait) {
            throw Interrupted{};
        }
    }

    int interrupt_at_wait = 0;  // 1-based; 0 never interrupts

private:
    Journal& journal_;
    double elapsed_ = 0;
    int waits_ = 0;
};

// The step of the open sequence (or the close) at which a fake port refuses.
enum class Step { none, open, dtr_low, dtr_high, discard, close };

class FakePort : public Port {
public:
    FakePort(Journal& journal, int id, Step fails_at)
        : journal_(journal), id_(std::to_string(id)), fails_at_(fails_at) {}
    ~FakePort() override { journal_.push_back("release#" + id_); }

    void open(const std::string& device) override {
        device_ = device;
        act("open#" + id_ + " " + device, Step::open);
        open_ = true;
    }
    void set_dtr(bool active) override {
        act("dtr#" + id_ + (active ? " 1" : " 0"), active ? Step::dtr_high : Step::dtr_low);
    }
    void discard_input() override { act("discard#" + id_, Step::discard); }
    std::optional<std::string> take_line() override {
        if (take_fails_with) {
            std::rethrow_exception(take_fails_with);
        }
        return std::nullopt;
    }
    std::optional<double> line_due() const override { return std::nullopt; }
    bool is_open() const override { return open_; }
    void close() override {
        act("close#" + id_, Step::close);
        open_ = false;
    }

    // The device vanished behind the link's back.
    void drop() { open_ = false; }

    // Thrown by every take from then on, as by a port whose reads keep failing.
    std::exception_ptr take_fails_with;

private:
    void act(const std::string& entry, Step step) {
        journal_.push_back(entry);
        if (step == fails_at_) {
            throw PortError(device_ + ": refused");
        }
    }

    Journal& journal_;
    std::string id_;
    Step fails_at_;
    std::string device_;
    bool open_ = false;
};

// Hands out fake ports numbered from 1, each failing where the script says (or nowhere once the
// script runs out).
class ScriptedBackend : public PortBackend {
public:
    explicit ScriptedBackend(Journal& journal) : journal_(journal) {}

    PortList list_ports() override { return ports; }
    std::unique_ptr<Port> create_port() override {
        Step fails_at = Step::none;
        if (!script.empty()) {
            fails_at = script.front();
            script.pop_front();
        }
        return std::make_unique<FakePort>(journal_, ++created_, fails_at);
    }

    PortList ports;
    std::deque<Step> script;

private:
    Journal& journal_;
    int created_ = 0;
};

class ScriptedDialogs : public Dialogs {
public:
    explicit ScriptedDialogs(Journal& journal) : journal_(journal) {}

    void show_error(const std::string& title, const std::string& text) override {
        journal_.push_back("error " + title + " | " + text);
    }
    void show_warning(const std::string& title, const std::string& text) override {
        journal_.push_back("warning " + title + " | " + text);
    }
    std::optional<int> ask_number(const std::string& title, const std::string& text) override {
        journal_.push_back("ask " + title);
        prompt = text;
        return answer;
    }

    std::optional<int> answer;
    std::string prompt;

private:
    Journal& journal_;
};

// A serial link whose port, clock, console and dialogs all write to one journal.
class JournalledLink : public ::testing::Test {
protected:
    Journal journal;
    JournalConsole console{journal};
    FakeClock clock{journal};
    ScriptedBackend backend{journal};
    ScriptedDialogs dialogs{journal};
    SerialLink link{backend, clock, dialogs, console.stream()};
};

}  // namespace quorvel::testing
