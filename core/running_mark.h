#pragma once

#include <memory>

namespace quorvel {

// Tells Quorvel's installer and uninstaller, for as long as it lives, that a Quorvel program runs,
// so that they change no file before it is closed. On Windows a named mutex
// ("Global\Quorvel-running", which packaging/windows/quorvel.nsi opens); elsewhere nothing, as
// the package manager replaces files that are in use. Failing to make one leaves the installer
// unwarned, and is no reason to stop the program.
class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // Whether the mark is there for the installer to see.
    bool shown() const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvel
