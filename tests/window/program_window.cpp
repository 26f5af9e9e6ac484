#include "tests/window/program_window.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <thread>

#include "tests/window/desktop.h"
#include "tests/window/screen.h"
#include "view/radar_window.h"
#include "view/status_label.h"

namespace quorvel::testing {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The program's window, built here at `size` and never put on the screen: the reference for its
// layout and for what its strip shows.
struct Reference {
    explicit Reference(QSize size) : window([] {}) {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }

    RadarWindow window;
};

bool resize_to(const std::string& id, int width, int height) {
    return run_tool(QStringLiteral("xdotool"),
                    {QStringLiteral("windowsize"), QStringLiteral("--sync"),
                     QString::fromStdString(id), QString::number(width), QString::number(height)})
        .has_value();
}

}  // namespace

ProgramWindow::ProgramWindow(XClient& x, pid_t pid)
    : x_(x), window_(find_window(pid, "Quorvel", milliseconds(20000))) {}

std::string ProgramWindow::tool_id() const {
    return std::to_string(window_);
}

ScreenArea ProgramWindow::area() const {
    return x_.area_of(window_);
}

bool ProgramWindow::shown() const {
    return x_.is_shown(window_);
}

QImage ProgramWindow::fully_repainted() {
    const ScreenArea before = area();
    resize_to(tool_id(), before.width + 1, before.height);
    settled(area(), milliseconds(2000));
    resize_to(tool_id(), before.width, before.height);
    return as_it_is();
}

QImage ProgramWindow::as_it_is() const {
    // The window manager may still be placing the window when its client is shown again.
    QImage picture;
    for (int look = 0; look < 5; ++look) {
        const ScreenArea before = area();
        picture = settled(before, milliseconds(3000));
        const ScreenArea after = area();
        if (before.left == after.left && before.top == after.top && before.width == after.width &&
            before.height == after.height) {
            break;
        }
    }
    return picture;
}

QPoint ProgramWindow::button_centre() const {
    const ScreenArea now = area();
    Reference reference({now.width, now.height});
    RadarWindow& window = reference.window;
    return window.btn_select().geometry().center() + window.toolbar().geometry().topLeft();
}

std::string ProgramWindow::status_fault(const ConnectionStatus& status) const {
    const ScreenArea now = area();
    Reference reference({now.width, now.height});
    RadarWindow& window = reference.window;
    window.status().show_status(status);
    const QRect label = window.status().geometry();
    const QImage expected =
        window.toolbar().grab(label).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = window.toolbar().geometry().topLeft() + label.topLeft();
    const QImage seen = grab({now.left + at.x(), now.top + at.y(), label.width(), label.height()});
    const long wrong = pixels_wrong(seen, expected);
    if (wrong == 0) {
        return {};
    }
    keep_for_inspection("status-" + window.status().text().toStdString(), seen, expected);
    return "the strip does not say \"" + window.status().text().toStdString() + "\" (" +
           std::to_string(wrong) + " pixels differ)";
}

}  // namespace quorvel::testing
