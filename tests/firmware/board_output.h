#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One line that the board sent, split at its comma when it has one.
struct BoardLine {
    std::string text;
    std::optional<int> angle;
    std::optional<int> distance;
};

// Splits what the board sent into lines, without their CR LF endings.
std::vector<BoardLine> board_lines(const std::string& output);

}  // namespace quorvel
