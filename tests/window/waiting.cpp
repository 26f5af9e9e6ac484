#include "tests/window/waiting.h"

#include <QProcess>
#include <thread>

namespace quorvel::testing {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds within) {
    for (const auto end = std::chrono::steady_clock::now() + within;
         std::chrono::steady_clock::now() < end;) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::optional<std::string> run_tool(const QString& program, const QStringList& arguments,
                                    const QProcessEnvironment& environment) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(3000);
        }
        return std::nullopt;
    }
    return tool.readAllStandardOutput().toStdString();
}

}  // namespace quorvel::testing
