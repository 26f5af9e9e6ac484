// The whole chain: the real program finds the simulated board as the machine's one serial port,
// opens it with its DTR pulse, the board resets and sweeps, and the window shows the room.
// Runs in real time, under an X server, as root (for the private mount namespace).

#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/room_picture.h"
#include "tools/rigs/helpers/shim_preload.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct TimedLine {
    Clock::time_point at;
    QString text;
};

// The program and the simulated board, their output lines stamped as they arrive.
class Chain {
public:
    ~Chain() {
        for (QProcess* process : {&program_, &sim_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5'000);
            }
        }
        std::filesystem::remove(modem_log_);
    }

    bool start_sim() {
        std::filesystem::remove(modem_log_);
        sim_.start(QStringLiteral(QUORVEL_FIRMWARE_SIM),
                   {QStringLiteral("--echo"), QStringLiteral("--modem-log"),
                    QString::fromStdString(modem_log_.string())});
        return sim_.waitForStarted() && wait_until([this] { return !sim_lines.empty(); });
    }

    QString board_port() const { return sim_lines.front().text; }

    void start_program() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto& [name, value] :
             modem_shim_environment(QUORVEL_MODEM_SHIM, modem_log_.string())) {
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
        program_.setProcessEnvironment(environment);
        program_.start(QStringLiteral(QUORVEL_WITH_FAKE_PORT),
                       {board_port(), QStringLiteral(QUORVEL_PROGRAM)});
    }

    // Collects output until `done` holds; false if the deadline passes first.
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const auto end = Clock::now() + deadline;
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            collect(sim_, sim_lines);
            collect(program_, console);
        }
        return true;
    }

    // Ctrl+C, as the user ends the program.
    void interrupt_program() {
        // Only a program that still runs: once Qt has seen it end, its id reads 0, which kill()
        // takes for the whole process group.
        if (const auto pid = static_cast<pid_t>(program_.processId());
            program_.state() != QProcess::NotRunning && pid > 0) {
            ::kill(pid, SIGINT);
        }
        program_.waitForFinished(10'000);
        collect(program_, console);
    }

    QString program_errors() { return QString::fromUtf8(program_.readAllStandardError()); }

    std::vector<TimedLine> sim_lines;
    std::vector<TimedLine> console;

private:
    static void collect(QProcess& process, std::vector<TimedLine>& lines) {
        if (process.state() == QProcess::NotRunning && !process.canReadLine()) {
            process.waitForFinished(5);
            return;
        }
        process.waitForReadyRead(5);
        while (process.canReadLine()) {
            lines.push_back({Clock::now(), QString::fromUtf8(process.readLine()).trimmed()});
        }
    }

    std::filesystem::path modem_log_ =
        std::filesystem::temp_directory_path() /
        ("quorvel-end-to-end-modem-" + std::to_string(::getpid()) + ".log");
    QProcess sim_;
    QProcess program_;
};

std::optional<Clock::time_point> first_line(const std::vector<TimedLine>& lines,
                                            const QString& prefix, Clock::time_point after = {}) {
    for (const TimedLine& line : lines) {
        if (line.at >= after && line.text.startsWith(prefix)) {
            return line.at;
        }
    }
    return std::nullopt;
}

// A full sweep after the reset: up to 180 and back down to 0.
bool swept_up_and_back(const std::vector<TimedLine>& sim_lines) {
    bool reset = false;
    bool at_top = false;
    for (const TimedLine& line : sim_lines) {
        reset = reset || line.text == QStringLiteral("reset");
        at_top = at_top || (reset && line.text.startsWith(QStringLiteral("> 180,")));
        if (at_top && line.text.startsWith(QStringLiteral("> 0,"))) {
            return true;
        }
    }
    return false;
}

TEST(FirmwareEndToEnd, TheProgramResetsTheBoardAndShowsItsSweepOfTheRoom) {
    if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs root (for the private mount namespace) and an X display";
    }
    Chain chain;
    ASSERT_TRUE(chain.start_sim());
    const Clock::time_point program_started = Clock::now();
    chain.start_program();

    ASSERT_TRUE(chain.wait_until([&] { return swept_up_and_back(chain.sim_lines); },
                                 std::chrono::seconds(60)))
        << "the board did not reset and sweep; the program said:\n"
        << chain.program_errors().toStdString();
    // Let the frame of the last sample reach the screen.
    chain.wait_until([] { return false; }, std::chrono::milliseconds(500));
    const QImage screen = ScreenGrabber().grab();
    screen.save(QStringLiteral(QUORVEL_SWEEP_SCREENSHOT));
    ASSERT_FALSE(screen.isNull());
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault;
    }

    const auto opening = first_line(chain.console, QStringLiteral("🔁 Opening"));
    const QString connected_line = QStringLiteral("🟢 Connected on /dev/ttyS0");
    const auto connected = first_line(chain.console, connected_line);
    ASSERT_TRUE(opening && connected);
    // Only the program's DTR pulse makes the board reset. The two outputs are read in turn, so a
    // reset that follows the "Opening" line by a few milliseconds can be stamped before it; the
    // program's start is the order that holds.
    const auto reset = first_line(chain.sim_lines, QStringLiteral("reset"), program_started);
    ASSERT_TRUE(reset) << "DTR did not reset the board";
    EXPECT_TRUE(first_line(chain.sim_lines, QStringLiteral("> Quorvel radar ready"), *reset))
        << "the board did not start over";
    // The first line the program keeps is the first one after its discard, which it reports
    // as connected.
    const auto first_sample = first_line(chain.sim_lines, QStringLiteral("> "), *connected);
    ASSERT_TRUE(first_sample);
    const double seconds = Seconds(*first_sample - *opening).count();
    testing::Test::RecordProperty("opening_to_first_sample_ms", static_cast<int>(seconds * 1000));
    std::cout << "From \"🔁 Opening\" to the first stored sample: " << seconds << " s\n";

    chain.interrupt_program();
    for (const TimedLine& line : chain.console) {
        EXPECT_FALSE(line.text.startsWith(QStringLiteral("⚠"))) << line.text.toStdString();
    }
    EXPECT_TRUE(first_line(chain.console, QStringLiteral("🛑 Exit")));
}

}  // namespace
}  // namespace quorvel
