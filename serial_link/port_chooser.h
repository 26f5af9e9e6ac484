#pragma once

namespace quorvel {

class SerialLink;

// The port button's action: list the ports, prompt for a number, open the chosen one.
void select_port(SerialLink& link);

}  // namespace quorvel
