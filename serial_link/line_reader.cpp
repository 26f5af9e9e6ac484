#include "serial_link/line_reader.h"

#include <algorithm>

namespace quorvel {

std::optional<std::string> LineReader::read_line(Port& port) {
    if (finished_.empty()) {
        read_from(port);
    }
    return take_finished();
}

void LineReader::read_from(Port& port) {
    const double now = clock_.now();
    std::string bytes;
    try {
        bytes = port.read_available();
    } catch (...) {
        // The port has closed: what it gave of the connection's last line is no line.
        clear();
        throw;
    }
    add(bytes, now);
}

std::optional<std::string> LineReader::take_finished() {
    if (finished_.empty()) {
        return std::nullopt;
    }
    Finished line = std::move(finished_.front());
    finished_.pop_front();
    if (!line) {
        const bool first = !reported_over_long_;
        reported_over_long_ = true;
        throw LineTooLongError(first);
    }
    return line;
}

std::optional<double> LineReader::deadline() const {
    if (partial_.empty() && !skipping_) {
        return std::nullopt;
    }
    return last_byte_ + LINE_GAP;
}

void LineReader::clear() {
    finished_.clear();
    partial_.clear();
    skipping_ = false;
    last_byte_ = 0;
    reported_over_long_ = false;
}

void LineReader::add(std::string_view bytes, double now) {
    if (bytes.empty()) {
        end_partial_by_gap(now);
        return;
    }
    last_byte_ = now;
    while (!bytes.empty()) {
        bytes.remove_prefix(skipping_ ? skip_over_long(bytes) : gather(bytes));
    }
}

void LineReader::end_partial_by_gap(double now) {
    // The same sum as deadline(), so that a wait until then always finds the line ended.
    if (now < last_byte_ + LINE_GAP) {
        return;
    }
    if (!partial_.empty()) {
        finished_.push_back(std::move(partial_));
        partial_.clear();
    }
    skipping_ = false;
}

std::size_t LineReader::gather(std::string_view bytes) {
    const std::size_t room = MAX_LINE - partial_.size();
    const std::size_t line_feed = bytes.substr(0, room).find('\n');
    if (line_feed != std::string_view::npos) {
        partial_.append(bytes.substr(0, line_feed + 1));
        finished_.push_back(std::move(partial_));
        partial_.clear();
        return line_feed + 1;
    }
    const std::size_t used = std::min(room, bytes.size());
    partial_.append(bytes.substr(0, used));
    if (partial_.size() == MAX_LINE) {
        // Whatever of it is a sample, a cut line could store a wrong one: none of it is used.
        finished_.push_back(std::nullopt);
        partial_.clear();
        skipping_ = true;
    }
    return used;
}

std::size_t LineReader::skip_over_long(std::string_view bytes) {
    const std::size_t line_feed = bytes.find('\n');
    if (line_feed == std::string_view::npos) {
        return bytes.size();
    }
    skipping_ = false;
    return line_feed + 1;
}

std::string LineTooLongError::message(bool first_of_connection) {
    std::string text =
        "line longer than " + std::to_string(LineReader::MAX_LINE) + " bytes was dropped";
    if (first_of_connection) {
        // Serial.print where Serial.println was meant: the commonest slip in a board's sketch.
        text += " (the board seems to end no reading with a line feed: use Serial.println)";
    }
    return text;
}

}  // namespace quorvel
