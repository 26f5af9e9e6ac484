#pragma once

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "serial_link/serial_link.h"
#include "tests/support/fakes/fake_clock.h"
#include "tests/support/fakes/fake_dialogs.h"
#include "tests/support/fakes/fake_port.h"
#include "tests/support/fakes/journal.h"

namespace quorvel::testing {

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

// A serial link whose port, clock, console and dialogs all write to one journal.
class JournalledLink : public ::testing::Test {
protected:
    Journal journal;
    JournalConsole console{journal};
    FakeClock clock{journal};
    FakeBackend backend{journal};
    FakeDialogs dialogs{journal};
    SerialLink link{backend, clock, dialogs, console.stream()};
};

}  // namespace quorvel::testing
