#include "serial_link/line_gatherer.h"

#include <algorithm>

namespace quorvel {

void LineGatherer::add(std::string_view bytes, double now) {
    if (bytes.empty()) {
        end_partial_by_gap(now);
        return;
    }
    last_byte_ = now;
    while (!bytes.empty()) {
        bytes.remove_prefix(skipping_ ? skip_over_long(bytes) : gather(bytes));
    }
}

std::optional<std::string> LineGatherer::take_line() {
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

std::optional<double> LineGatherer::line_due() const {
    if (partial_.empty() && !skipping_) {
        return std::nullopt;
    }
    return last_byte_ + LINE_GAP;
}

void LineGatherer::clear() {
    *this = LineGatherer();
}

void LineGatherer::end_partial_by_gap(double now) {
    // The same sum as line_due(), so that a wait until then always finds the line ended.
    if (now < last_byte_ + LINE_GAP) {
        return;
    }
    if (!partial_.empty()) {
        finished_.push_back(std::move(partial_));
        partial_.clear();
    }
    skipping_ = false;
}

std::size_t LineGatherer::gather(std::string_view bytes) {
    const std::size_t room = Port::MAX_LINE - partial_.size();
    const std::size_t line_feed = bytes.substr(0, room).find('\n');
    if (line_feed != std::string_view::npos) {
        partial_.append(bytes.substr(0, line_feed + 1));
        finished_.push_back(std::move(partial_));
        partial_.clear();
        return line_feed + 1;
    }
    const std::size_t used = std::min(room, bytes.size());
    partial_.append(bytes.substr(0, used));
    if (partial_.size() == Port::MAX_LINE) {
        // Whatever of it is a sample, a cut line could store a wrong one: none of it is used.
        finished_.push_back(std::nullopt);
        partial_.clear();
        skipping_ = true;
    }
    return used;
}

std::size_t LineGatherer::skip_over_long(std::string_view bytes) {
    const std::size_t line_feed = bytes.find('\n');
    if (line_feed == std::string_view::npos) {
        return bytes.size();
    }
    skipping_ = false;
    return line_feed + 1;
}

}  // namespace quorvel
