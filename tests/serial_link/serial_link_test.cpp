#include "serial_link/serial_link.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <optional>

#include "tests/serial_link/journalled_link.h"

namespace quorvel::testing {
namespace {

const std::string DEVICE = "/dev/ttyUSB0";

class SerialLinkTest : public JournalledLink {
protected:
    // Connects with a clean first attempt, then forgets the journal so far.
    void connect() {
        link.open_serial(DEVICE);
        ASSERT_NE(link.arduino(), nullptr);
        journal.clear();
    }
};

TEST_F(SerialLinkTest, OpensWithADtrPulseAndDropsTheBoardsBootOutput) {
    link.open_serial(DEVICE);

    const Journal expected = {
        "say 🔁 Opening /dev/ttyUSB0 (attempt 1)...",
        "open#1 /dev/ttyUSB0",
        "dtr#1 0",
        "wait 0.5",
        "dtr#1 1",
        "wait 3",
        "discard#1",
        "say 🟢 Connected on /dev/ttyUSB0",
    };
    EXPECT_EQ(journal, expected);
    ASSERT_NE(link.arduino(), nullptr);
    EXPECT_TRUE(link.arduino()->is_open());
}

// What one attempt records on port `id` when it fails at `fails_at` (or succeeds, for none).
Journal attempt_entries(int attempt, Step fails_at) {
    const std::string id = std::to_string(attempt);
    const std::pair<Step, std::string> sequence[] = {
        {Step::open, "open#" + id + " /dev/ttyUSB0"},
        {Step::dtr_low, "dtr#" + id + " 0"},
        {Step::none, "wait 0.5"},
        {Step::dtr_high, "dtr#" + id + " 1"},
        {Step::none, "wait 3"},
        {Step::discard, "discard#" + id},
    };
    Journal entries = {"say 🔁 Opening /dev/ttyUSB0 (attempt " + id + ")..."};
    for (const auto& [step, entry] : sequence) {
        entries.push_back(entry);
        if (fails_at != Step::none && step == fails_at) {
            entries.insert(
                entries.end(),
                {"release#" + id, "say ⚠ Port open failed: /dev/ttyUSB0: refused", "wait 1"});
            return entries;
        }
    }
    entries.push_back("say 🟢 Connected on /dev/ttyUSB0");
    return entries;
}

struct AttemptsCase {
    const char* name;
    std::vector<Step> script;  // where each attempt fails
    bool connects;
};

void PrintTo(const AttemptsCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialLinkAttempts : public SerialLinkTest,
                           public ::testing::WithParamInterface<AttemptsCase> {};

TEST_P(SerialLinkAttempts, ReportsEachFailureReleasesItsPortAndRetriesAfterASecond) {
    const AttemptsCase& c = GetParam();
    backend.script.assign(c.script.begin(), c.script.end());

    link.open_serial(DEVICE);

    Journal expected;
    for (std::size_t i = 0; i < c.script.size(); ++i) {
        const Journal attempt = attempt_entries(static_cast<int>(i) + 1, c.script[i]);
        expected.insert(expected.end(), attempt.begin(), attempt.end());
    }
    if (!c.connects) {
        expected.push_back("error Connection Failed | Could not open /dev/ttyUSB0");
    }
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(link.arduino() != nullptr, c.connects);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinkAttempts,
    ::testing::Values(AttemptsCase{"OpenRefused", {Step::open, Step::none}, true},
                      AttemptsCase{"DtrLowRefused", {Step::dtr_low, Step::none}, true},
                      AttemptsCase{"DtrHighRefused", {Step::dtr_high, Step::none}, true},
                      AttemptsCase{"DiscardRefused", {Step::discard, Step::none}, true},
                      AttemptsCase{"ThirdAttempt", {Step::open, Step::dtr_low, Step::none}, true},
                      AttemptsCase{
                          "FiveFailures",
                          {Step::open, Step::dtr_low, Step::dtr_high, Step::discard, Step::open},
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, OpeningWhileConnectedClosesTheOldPortFirst) {
    connect();

    link.open_serial(DEVICE);

    ASSERT_GE(journal.size(), 4U);
    const Journal closing(journal.begin(), journal.begin() + 4);
    const Journal expected = {"close#1", "say 🔌 Port closed", "release#1",
                              "say 🔁 Opening /dev/ttyUSB0 (attempt 1)..."};
    EXPECT_EQ(closing, expected);
    EXPECT_EQ(journal.back(), "say 🟢 Connected on /dev/ttyUSB0");
}

TEST_F(SerialLinkTest, AFailedReopenLeavesNoConnection) {
    connect();
    backend.script.assign(5, Step::open);

    link.open_serial(DEVICE);

    EXPECT_EQ(journal.front(), "close#1");
    EXPECT_EQ(journal.back(), "error Connection Failed | Could not open /dev/ttyUSB0");
    EXPECT_EQ(link.arduino(), nullptr);
}

// The console line of a real close, as the journal records it.
constexpr const char* CLOSED_LINE = "say 🔌 Port closed";

struct CloseCase {
    const char* name;
    bool connected;
    Step fails_at;
    bool dropped;  // the device vanished before the close
    Journal expected;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialLinkClose : public SerialLinkTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SerialLinkClose, EmptiesTheConnectionAndReportsOnlyARealClose) {
    const CloseCase& c = GetParam();
    if (c.connected) {
        backend.script = {c.fails_at};
        connect();
        if (c.dropped) {
            static_cast<FakePort*>(link.arduino())->drop();
        }
    }

    link.close_serial();

    EXPECT_EQ(journal, c.expected);
    EXPECT_EQ(link.arduino(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinkClose,
    ::testing::Values(
        CloseCase{"NothingOpen", false, Step::none, false, {}},
        CloseCase{"Closes", true, Step::none, false, {"close#1", CLOSED_LINE, "release#1"}},
        CloseCase{"CloseFailsSilently", true, Step::close, false, {"close#1", "release#1"}},
        CloseCase{"NoLongerOpen", true, Step::none, true, {"release#1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, AnInterruptionThatIsNoStdExceptionPassesThroughAndReleasesThePort) {
    clock.interrupt_at_wait = 2;  // during the boot wait

    EXPECT_THROW(link.open_serial(DEVICE), Interrupted);

    EXPECT_EQ(journal.back(), "release#1");
    EXPECT_EQ(link.arduino(), nullptr);
}

// A port's failure, whatever it is, ends the connection at once and without a word of the link's
// own (the main loop reports the failure); only a dropped over-long line lets it go on.
struct ReadFailure {
    const char* name;
    std::exception_ptr failure;
    Step close_fails_at;
    bool ends;
    Journal expected;
};

void PrintTo(const ReadFailure& c, std::ostream* out) {
    *out << c.name;
}

class SerialLinkReadFailure : public SerialLinkTest,
                              public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(SerialLinkReadFailure, EndsTheConnectionUnlessItIsAnOverLongLine) {
    const ReadFailure& c = GetParam();
    backend.script = {c.close_fails_at};
    connect();
    auto* port = static_cast<FakePort*>(link.arduino());
    port->read_fails_with = c.failure;

    EXPECT_ANY_THROW(link.read_line());
    const bool ended = !link.connected();
    EXPECT_EQ(ended, link.arduino() == nullptr || !link.arduino()->is_open());
    if (ended) {
        // Nothing is taken from a connection that has ended, and nothing fails any more.
        EXPECT_EQ(link.read_line(), std::nullopt);
        EXPECT_EQ(link.line_deadline(), std::nullopt);
    }

    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(journal, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinkReadFailure,
    ::testing::Values(
        ReadFailure{"AnyPortError",
                    std::make_exception_ptr(PortError("/dev/ttyUSB0: Invalid parameter")),
                    Step::none,
                    true,
                    {"close#1"}},
        ReadFailure{"AFailureOfAnotherKind",
                    std::make_exception_ptr(std::bad_alloc()),
                    Step::none,
                    true,
                    {"close#1"}},
        ReadFailure{"WhenTheCloseFailsTooThePortIsReleased",
                    std::make_exception_ptr(PortError("/dev/ttyUSB0: Input/output error")),
                    Step::close,
                    true,
                    {"close#1", "release#1"}},
        ReadFailure{"AnOverLongLineGoesOn",
                    std::make_exception_ptr(LineTooLongError(true)),
                    Step::none,
                    false,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::testing
