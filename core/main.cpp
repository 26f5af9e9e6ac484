#include <memory>

#include "core/program.h"
#include "serial_link/system_port_backend.h"

int main(int argc, char** argv) {
    return quorvel::start_program(argc, argv, [](quorvel::ProgramStart& start) {
        const std::unique_ptr<quorvel::PortBackend> backend = quorvel::make_system_port_backend();
        return start.run(*backend);
    });
}
