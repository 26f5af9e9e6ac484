#include "board_output.h"

#include <sstream>

namespace quorvel {

std::vector<BoardLine> board_lines(const std::string& output) {
    std::vector<BoardLine> lines;
    std::istringstream stream(output);
    std::string text;
    while (std::getline(stream, text)) {
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        BoardLine line{text, std::nullopt, std::nullopt};
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos) {
            line.angle = std::stoi(text.substr(0, comma));
            line.distance = std::stoi(text.substr(comma + 1));
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quorvel
