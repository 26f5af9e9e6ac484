#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

namespace quorvel {

// The simulated board program running in a child process, writing into a pseudo-terminal of its
// own. The child dies with this object, and with this process however it ends.
class BoardProcess {
public:
    // Starts quorvel-board (see find_helper) with `arguments` and --pty, and waits until it names
    // its pseudo-terminal. Throws std::runtime_error if it is missing or does not.
    explicit BoardProcess(const QStringList& arguments);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // The slave side, which the program opens as its serial port.
    const std::string& device() const { return device_; }

    static constexpr const char* DESCRIPTION = "Quorvel simulated board";

private:
    QProcess process_;
    std::string device_;
};

}  // namespace quorvel
