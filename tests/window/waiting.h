#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::testing {

// Asks `done` every 50 ms until it holds or `within` has passed; whether it held at the end.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds within);

// Runs `program` with `arguments` in `environment` and waits up to 10 s for it to end; its
// standard output, or nothing when it failed or did not end (it is then killed).
std::optional<std::string> run_tool(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace quorvel::testing
