#include "tests/window/desktop.h"
#include "tests/window/waiting.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace quorvel::testing {

namespace {

using std::chrono::milliseconds;

// The X server, the window manager, the compositor, and the clients that act as a user's desktop
// tools: the tests press and type through xdotool and ask the window manager through wmctrl.
const QStringList TOOLS = {QStringLiteral("Xvfb"), QStringLiteral("openbox"),
                           QStringLiteral("xcompmgr"), QStringLiteral("xdotool"),
                           QStringLiteral("wmctrl")};

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace

QStringList Desktop::missing_tools() {
    QStringList missing;
    for (const QString& tool : TOOLS) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing.append(tool);
        }
    }
    return missing;
}

// Xvfb picks a free display and writes its number once it takes connections. Another X server
// starting in the same instant (a parallel test, another stage's xvfb-run) can take that display
// between Xvfb's choice and its lock, and Xvfb then ends at once; the next try picks another.
QString Desktop::start_server() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTemporaryFile number;
        if (!number.open()) {
            return {};
        }
        end(server_);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$0\""),
             number.fileName()});
        QString display;
        wait_until(
            [&] {
                QFile file(number.fileName());
                if (file.open(QIODevice::ReadOnly)) {
                    display = QString::fromLatin1(file.readAll()).trimmed();
                }
                return !display.isEmpty() || server_.state() == QProcess::NotRunning;
            },
            milliseconds(10000));
        if (!display.isEmpty()) {
            return display;
        }
    }
    return {};
}

// A desktop whose X server raced another for its display can come up without its window
// manager (openbox then finds the display taken or lost); a new server and window manager on a
// display of their own is the cure.
std::unique_ptr<Desktop> Desktop::start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<Desktop> desktop(new Desktop);
        if (desktop->start_once()) {
            return desktop;
        }
    }
    return nullptr;
}

bool Desktop::start_once() {
    const QString display = start_server();
    if (display.isEmpty()) {
        return false;
    }
    display_ = QLatin1Char(':') + display;
    qputenv("DISPLAY", display_.toLatin1());
    // Without its pop-up naming the workspace and its animation of a minimise, which would be in
    // the screenshots.
    config_.setFileTemplate(QDir::tempPath() + QStringLiteral("/openbox-XXXXXX.xml"));
    if (!config_.open()) {
        return false;
    }
    config_.write(
        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
        "<desktops><number>2</number><popupTime>0</popupTime></desktops>"
        "<theme><animateIconify>no</animateIconify></theme>"
        "</openbox_config>\n");
    config_.flush();
    window_manager_.start(QStringLiteral("openbox"),
                          {QStringLiteral("--config-file"), config_.fileName()});
    // openbox has taken the screen once it names itself on the root window.
    return wait_until(
               [this] {
                   const std::optional<std::string> wm =
                       run_tool(QStringLiteral("wmctrl"), {QStringLiteral("-m")});
                   return (wm && wm->find("Openbox") != std::string::npos) ||
                          window_manager_.state() == QProcess::NotRunning;
               },
               milliseconds(10000)) &&
           window_manager_.state() != QProcess::NotRunning;
}

Desktop::~Desktop() {
    end(compositor_);
    end(window_manager_);
    end(server_);
}

bool Desktop::compose(bool on) {
    if (!on) {
        end(compositor_);
        return true;
    }
    compositor_.start(QStringLiteral("xcompmgr"), {});
    if (!compositor_.waitForStarted(5000)) {
        return false;
    }
    // Give it time to redirect the windows; it says nothing when it has.
    std::this_thread::sleep_for(milliseconds(500));
    return compositor_.state() == QProcess::Running;
}

unsigned long find_window(long pid, const std::string& title, milliseconds within) {
    unsigned long found = 0;
    wait_until(
        [&] {
            const std::optional<std::string> ids = run_tool(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                 QStringLiteral("^%1$").arg(
                     QRegularExpression::escape(QString::fromStdString(title)))});
            found = ids ? std::strtoul(ids->c_str(), nullptr, 10) : 0;
            return found != 0;
        },
        within);
    return found;
}

}  // namespace quorvel::testing
