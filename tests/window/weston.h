#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tools/rigs/helpers/shim_preload.h"

namespace quorvel::testing {

// A Wayland desktop of the tests' own: weston's headless backend, drawing with pixman into memory
// that its screenshooter reads back, with XWayland on demand. No input device exists there, so
// whatever a user would do with the pointer is done by other clients: a window of their own, and
// for XWayland's windows the X requests a window manager's clients send.
class Weston {
public:
    // The programs the desktop needs that are not installed; empty when it can start.
    static QStringList missing_tools();

    // Starts weston with XWayland or without, and waits for its shell to have drawn the
    // background; nothing when it did not come up within 10 s.
    static std::unique_ptr<Weston> start(bool xwayland);
    ~Weston();

    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // What a program needs in its environment to show its windows on this desktop; with XWayland,
    // DISPLAY too, once an X client has made weston start it (see x_display()).
    Environment environment() const;
    // XWayland's display, which weston names in its log once it listens there; empty without.
    QString x_display() const;

    // The whole output as weston composes it now; a null image when the screenshooter failed.
    QImage screenshot() const;
    // The output once it has stopped changing (two looks 200 ms apart agree), or as it is when
    // `within` has passed.
    QImage settled(std::chrono::milliseconds within) const;

    // Runs `program` on this desktop (as an X client when `on_x`) and waits up to 10 s for it to
    // end; its standard output, or nothing when it failed or did not end.
    std::optional<std::string> run_tool(const QString& program, const QStringList& arguments,
                                        bool on_x) const;

    // The colour the shell paints where no window is.
    static constexpr unsigned BACKGROUND = 0xff203040;

private:
    Weston() = default;

    QTemporaryDir runtime_;
    QString socket_;
    QProcess server_;
};

}  // namespace quorvel::testing
