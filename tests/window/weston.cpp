#include "tests/window/weston.h"
#include "tests/window/waiting.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <functional>
#include <thread>

namespace quorvel::testing {

namespace {

using std::chrono::milliseconds;

// The compositor, its screenshooter, the X server it runs for X clients, and xdotool, which moves,
// resizes, hides and shows XWayland's windows as a user's desktop tools do.
const QStringList TOOLS = {QStringLiteral("weston"), QStringLiteral("weston-screenshooter"),
                           QStringLiteral("weston-fullscreen"), QStringLiteral("Xwayland"),
                           QStringLiteral("xdotool")};

// Without the panel, whose clock would change the screenshots, and without the animations, which
// would still be running in them. idle-time 0: a headless output left alone is never blanked.
const char* const CONFIG =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "panel-position=none\n"
    "background-color=0xff203040\n"
    "animation=none\n"
    "close-animation=none\n"
    "startup-animation=none\n"
    "focus-animation=none\n";

// Debian's qt6-wayland puts it beside the X11 one, where this Qt looks for its plugins.
bool has_wayland_plugin() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"));
}

}  // namespace

QStringList Weston::missing_tools() {
    QStringList missing;
    for (const QString& tool : TOOLS) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing.append(tool);
        }
    }
    if (!has_wayland_plugin()) {
        missing.append(QStringLiteral("Qt's Wayland platform plugin"));
    }
    return missing;
}

std::unique_ptr<Weston> Weston::start(bool xwayland) {
    std::unique_ptr<Weston> weston(new Weston);
    if (!weston->runtime_.isValid()) {
        return nullptr;
    }
    // Wayland clients find the socket in XDG_RUNTIME_DIR, which must be theirs alone.
    QFile::setPermissions(weston->runtime_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile config(weston->runtime_.filePath(QStringLiteral("weston.ini")));
    if (!config.open(QIODevice::WriteOnly) || config.write(CONFIG) < 0) {
        return nullptr;
    }
    config.close();
    weston->socket_ = QStringLiteral("quorvel-%1").arg(::getpid());
    QStringList arguments = {
        QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
        QStringLiteral("--width=1280"), QStringLiteral("--height=1024"),
        QStringLiteral("--socket=") + weston->socket_,
        QStringLiteral("--config=") + config.fileName(),
        QStringLiteral("--log=") + weston->runtime_.filePath(QStringLiteral("weston.log")),
        // The screenshooter serves only debugging sessions.
        QStringLiteral("--debug")};
    if (xwayland) {
        arguments.append(QStringLiteral("--xwayland"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), weston->runtime_.path());
    // weston would open a window on these instead of running headless.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    weston->server_.setProcessEnvironment(environment);
    weston->server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    weston->server_.start(QStringLiteral("weston"), arguments);
    if (!weston->server_.waitForStarted(5000)) {
        return nullptr;
    }
    // The shell's own client paints the background last: until then the output is black.
    const bool up = wait_until(
        [&] {
            // Without an event loop, QProcess learns that weston ended only when asked.
            if (weston->server_.waitForFinished(0)) {
                return true;
            }
            const QImage shot = weston->screenshot();
            return !shot.isNull() && shot.pixel(0, 0) == BACKGROUND;
        },
        milliseconds(10000));
    if (!up || weston->server_.state() == QProcess::NotRunning) {
        // Its log says why, and goes with its runtime folder.
        QFile log(weston->runtime_.filePath(QStringLiteral("weston.log")));
        if (log.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s", log.readAll().constData());
        }
        return nullptr;
    }
    return weston;
}

Weston::~Weston() {
    if (server_.state() == QProcess::NotRunning) {
        return;
    }
    server_.terminate();
    if (!server_.waitForFinished(3000)) {
        server_.kill();
        server_.waitForFinished(3000);
    }
}

Environment Weston::environment() const {
    Environment environment = {{"XDG_RUNTIME_DIR", runtime_.path().toStdString()},
                               {"WAYLAND_DISPLAY", socket_.toStdString()}};
    const QString x = x_display();
    if (!x.isEmpty()) {
        environment.emplace_back("DISPLAY", x.toStdString());
    }
    return environment;
}

QString Weston::x_display() const {
    QFile log(runtime_.filePath(QStringLiteral("weston.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression listening(QStringLiteral("listening on display (:[0-9]+)"));
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log.readAll()));
    return match.hasMatch() ? match.captured(1) : QString();
}

QImage Weston::screenshot() const {
    // It writes the picture into its working folder, named after the time to the second.
    QTemporaryDir folder;
    QProcess shooter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : this->environment()) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000) || shooter.exitStatus() != QProcess::NormalExit ||
        shooter.exitCode() != 0) {
        if (shooter.state() != QProcess::NotRunning) {
            shooter.kill();
            shooter.waitForFinished(3000);
        }
        return {};
    }
    const QStringList pictures =
        QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (pictures.size() != 1) {
        return {};
    }
    return QImage(folder.filePath(pictures.front())).convertToFormat(QImage::Format_RGB32);
}

QImage Weston::settled(milliseconds within) const {
    const auto end = std::chrono::steady_clock::now() + within;
    QImage last = screenshot();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(200));
        QImage now = screenshot();
        if (!now.isNull() && now == last) {
            return now;
        }
        last = now;
    }
    return last;
}

std::optional<std::string> Weston::run_tool(const QString& program, const QStringList& arguments,
                                            bool on_x) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : this->environment()) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    if (!on_x) {
        environment.remove(QStringLiteral("DISPLAY"));
    }
    return quorvel::testing::run_tool(program, arguments, environment);
}

}  // namespace quorvel::testing
