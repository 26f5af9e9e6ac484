#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/window/waiting.h"

namespace quorvel::testing {

// An X server of the tests' own, with a real window manager on it, so that minimising, workspaces
// and the like happen as on a user's desktop, and no other test's window comes between.
class Desktop {
public:
    // The programs the desktop needs that are not installed; empty when it can start.
    static QStringList missing_tools();

    // Starts Xvfb on a free display with openbox on it, and points DISPLAY at it; nothing when
    // either did not come up.
    static std::unique_ptr<Desktop> start();
    ~Desktop();

    // A compositor on the desktop from now on, or none again; false when it did not start.
    bool compose(bool on);

    const QString& display() const { return display_; }

    // The desktop that the tests run on.
    static inline Desktop* current = nullptr;

private:
    Desktop() = default;

    QString display_;
    QTemporaryFile config_;
    // An X server and a window manager of its own; false when either would not start.
    bool start_once();
    // The display number of an X server of its own, or empty when none would start.
    QString start_server();

    QProcess server_;
    QProcess window_manager_;
    QProcess compositor_;
};

// The shown window of process `pid` titled exactly `title`, searched for through the window
// manager's frames, or XCB_WINDOW_NONE (0) when none shows within `within`.
unsigned long find_window(long pid, const std::string& title, std::chrono::milliseconds within);

}  // namespace quorvel::testing
