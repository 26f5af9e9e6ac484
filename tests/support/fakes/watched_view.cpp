#include "tests/support/fakes/watched_view.h"

#include <algorithm>
#include <memory>

namespace quorvel::testing {

void WatchedView::draw_frame(std::span<const double, CELLS> theta,
                             std::span<const std::int64_t, CELLS> dist, double angle) {
    view_.draw_frame(theta, dist, angle);
    ++frames_;
}

void WatchedView::pump() {
    view_.pump();
    note_pump();
}

void WatchedView::wait_and_pump(std::optional<double> at_most) {
    view_.wait_and_pump(at_most);
    note_pump();
}

void WatchedView::note_pump() {
    const auto now = std::chrono::steady_clock::now();
    if (last_pump_) {
        longest_gap_ = std::max(longest_gap_, std::chrono::duration<double>(now - *last_pump_));
    }
    last_pump_ = now;
}

ViewFactory watched_view_factory(WatchedView*& watch) {
    return [&watch](std::function<void()> on_select) -> std::unique_ptr<Display> {
        auto watched = std::make_unique<WatchedView>(std::move(on_select));
        watch = watched.get();
        return watched;
    };
}

}  // namespace quorvel::testing
