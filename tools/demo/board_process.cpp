#include "tools/demo/board_process.h"

#include <sys/prctl.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "tools/helpers/helper_path.h"

namespace quorvel {

namespace {

constexpr int START_TIMEOUT_MS = 5000;

QString board_program() {
    const std::string program = find_helper("quorvel-board");
    if (program.empty()) {
        throw std::runtime_error("the simulated board quorvel-board is missing");
    }
    return QString::fromStdString(program);
}

}  // namespace

BoardProcess::BoardProcess(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The program leaves through _Exit on Ctrl+C, where no destructor runs.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(board_program(), QStringList(arguments) << u"--pty"_qs);
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(START_TIMEOUT_MS)) {
            throw std::runtime_error("the simulated board did not start: " +
                                     process_.errorString().toStdString());
        }
    }
    device_ = QString::fromLocal8Bit(process_.readLine()).trimmed().toStdString();
}

BoardProcess::~BoardProcess() {
    process_.kill();
    process_.waitForFinished();
}

}  // namespace quorvel
