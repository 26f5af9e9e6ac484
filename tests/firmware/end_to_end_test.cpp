// The whole chain: the real program finds the simulated board as the machine's one serial port,
// opens it with its DTR pulse, the board resets and sweeps, and the window shows the room.
// Runs in real time, under an X server, as root (for the private mount namespace).

#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sweep_picture.h"
#include "tools/modem_shim/shim_preload.h"
#include "tools/scene/scene.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr QRgb PLOT_AREA = 0x1d4f2f;
constexpr QRgb DOT = 0xc8ffd0;
constexpr QRgb SWEEP = 0x8bffaa;
// Within a couple of degrees and a few units, plus the half-width of a dot's marker.
constexpr double DEGREES_TOLERANCE = 2.0;
constexpr double RANGE_TOLERANCE = 3.0;
constexpr double MARKER_PIXELS = 5.0;
// Dots this close to the centre say nothing about their bearing.
constexpr double NEAREST_CHECKED = 8.0;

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
        ::kill(static_cast<pid_t>(program_.processId()), SIGINT);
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

// What the radar should show at a whole bearing: the nearest obstacle, or the centre when the
// sensor gets no echo or the echo lies beyond the radar's range.
double shown_range(int bearing) {
    const std::optional<double> range = demo_scene().range_at(bearing);
    return range && *range <= 100.0 ? *range : 0.0;
}

bool explains(const PolarPixel& pixel, const HalfDisc& disc) {
    const double marker_degrees =
        std::atan2(MARKER_PIXELS, pixel.range / 100.0 * disc.radius) * 180.0 / std::numbers::pi;
    const double marker_range = MARKER_PIXELS / disc.radius * 100.0;
    const double reach = DEGREES_TOLERANCE + marker_degrees;
    for (int bearing = static_cast<int>(std::ceil(pixel.degrees - reach));
         bearing <= std::floor(pixel.degrees + reach); ++bearing) {
        if (bearing >= 0 && bearing <= 180 &&
            std::abs(shown_range(bearing) - pixel.range) <= RANGE_TOLERANCE + marker_range) {
            return true;
        }
    }
    return false;
}

// Bearings where the room shows something away from the centre, the same for two degrees either
// side, so that where the servo stepped cannot matter.
std::vector<int> clear_bearings() {
    std::vector<int> bearings;
    for (int bearing = 2; bearing <= 178; ++bearing) {
        bool steady = shown_range(bearing) >= NEAREST_CHECKED;
        for (int near = bearing - 2; near <= bearing + 2; ++near) {
            steady = steady && shown_range(near) == shown_range(bearing);
        }
        if (steady) {
            bearings.push_back(bearing);
        }
    }
    return bearings;
}

void expect_room_on_screen(const QImage& screen) {
    const std::optional<HalfDisc> disc = find_half_disc(screen, PLOT_AREA);
    ASSERT_TRUE(disc) << "no plot area on the screen";
    const std::vector<PolarPixel> dots = polar_pixels(screen, DOT, *disc);
    const std::vector<PolarPixel> sweep = polar_pixels(screen, SWEEP, *disc);
    ASSERT_FALSE(dots.empty());
    ASSERT_FALSE(sweep.empty());

    for (const PolarPixel& dot : dots) {
        if (dot.range >= NEAREST_CHECKED) {
            EXPECT_TRUE(explains(dot, *disc)) << "a dot at " << dot.degrees << " degrees, range "
                                              << dot.range << " matches nothing in the room";
        }
    }

    std::vector<double> sweep_degrees;
    for (const PolarPixel& pixel : sweep) {
        sweep_degrees.push_back(pixel.degrees);
    }
    std::nth_element(sweep_degrees.begin(), sweep_degrees.begin() + sweep_degrees.size() / 2,
                     sweep_degrees.end());
    const double sweep_at = sweep_degrees[sweep_degrees.size() / 2];
    for (const int bearing : clear_bearings()) {
        if (std::abs(bearing - sweep_at) < 4.0) {
            continue;  // the sweep line may cover its dot
        }
        const bool shown = std::any_of(dots.begin(), dots.end(), [&](const PolarPixel& dot) {
            return std::abs(dot.degrees - bearing) <= DEGREES_TOLERANCE &&
                   std::abs(dot.range - shown_range(bearing)) <= RANGE_TOLERANCE;
        });
        EXPECT_TRUE(shown) << "no dot at " << bearing << " degrees, range " << shown_range(bearing);
    }
}

// Grabs the whole X screen through Qt's own connection to the server, and keeps a copy to look at.
QImage take_screenshot(const QString& path) {
    int argc = 1;
    char name[] = "firmware_end_to_end_tests";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QGuiApplication app(argc, argv);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(path);
    return screen;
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
    const QImage screen = take_screenshot(QStringLiteral(QUORVEL_SWEEP_SCREENSHOT));
    ASSERT_FALSE(screen.isNull());
    expect_room_on_screen(screen);

    const auto opening = first_line(chain.console, QStringLiteral("🔁 Opening"));
    const auto connected =
        first_line(chain.console, QStringLiteral("🟢 Connected on /dev/ttyS0"));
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
