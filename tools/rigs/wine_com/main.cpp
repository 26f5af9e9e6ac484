// quorvel-wine-com PROGRAM.exe [ARG...]
//
// Runs a Windows program under Wine (through tools/wine-run, in the prefix that
// QUORVEL_WINEPREFIX names) against two connected pseudo-terminals: COM1, the port under test, and
// COM2, the board's pen. Whatever the program writes to COM2 comes out of COM1, except the byte
// 0xFF, which hangs COM1 up as an unplugged board would. COM1 is the pseudo-terminal that wine-run
// binds over /dev/ttyS0; COM2 is mapped through the prefix's HKLM\Software\Wine\Ports key to a
// link in the prefix, which this program sets up. The modem shim is loaded into Wine, so that the
// DTR pulse works on the pseudo-terminal; it logs the modem lines to the file that
// QUORVEL_MODEM_LOG names, when set. One run at a time per prefix, as with wine-run --com1.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/programs/pty/pseudo_terminal.h"
#include "tools/rigs/helpers/shim_preload.h"

namespace quorvel {
namespace {

constexpr char HANG_UP = '\xff';

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

int run_wine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVEL_WINE_RUN);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0) {
        std::perror("fork");
        return 127;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Points the prefix's COM2 at `pen`: the Ports key names a link, set once, which each run aims
// at its own pseudo-terminal. Wine reads the key when its server starts, which wine-run --com1
// does afresh.
int map_com2(const std::string& prefix, const std::string& pen) {
    const std::filesystem::path link = std::filesystem::path(prefix) / "quorvel-com2";
    // A new prefix is only made by the first Wine run in it, which comes after the link.
    std::filesystem::create_directories(prefix);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pen, link);
    std::ifstream registry(std::filesystem::path(prefix) / "system.reg");
    const std::string text{std::istreambuf_iterator<char>(registry),
                           std::istreambuf_iterator<char>()};
    if (text.find("\"COM2\"=\"" + link.string() + "\"") != std::string::npos) {
        return 0;
    }
    return run_wine({"--prefix", prefix, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM2",
                     "/d", link.string(), "/f"});
}

// Copies what the program writes to the pen into the port, until the hang-up byte or `stop`.
void relay(PseudoTerminal& pen, PseudoTerminal& port, const std::atomic<bool>& stop) {
    char buffer[4096];
    while (!stop) {
        pollfd readable{pen.master_fd(), POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = ::read(pen.master_fd(), buffer, sizeof buffer);
        if (got <= 0) {
            continue;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        const std::size_t hang_up = bytes.find(HANG_UP);
        port.write(bytes.substr(0, hang_up));
        if (hang_up != std::string_view::npos) {
            port.hang_up();
            port.release_slave();
            return;
        }
    }
}

int run(const std::vector<std::string>& command) {
    const std::string prefix = environment("QUORVEL_WINEPREFIX");
    if (prefix.empty()) {
        throw std::runtime_error("QUORVEL_WINEPREFIX must name a Wine prefix of this run's own");
    }
    PseudoTerminal port;
    PseudoTerminal pen;
    if (const int status = map_com2(prefix, pen.slave_path()); status != 0) {
        return status;
    }
    for (const auto& [name, value] :
         modem_shim_environment(find_modem_shim(), environment("QUORVEL_MODEM_LOG"))) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::atomic<bool> stop = false;
    std::thread relaying([&] {
        try {
            relay(pen, port, stop);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvel-wine-com: relay: %s\n", e.what());
        }
    });
    std::vector<std::string> arguments{"--prefix", prefix, "--com1", port.slave_path()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const int status = run_wine(arguments);
    stop = true;
    relaying.join();
    return status;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe [ARG...]\n", argv[0]);
        return 2;
    }
    try {
        return quorvel::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 125;
    }
}
