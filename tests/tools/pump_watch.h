#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/start_up.h"
#include "view/display.h"
#include "view/radar_view.h"

namespace quorvel::testing {

// Passes everything on to the real view and notes how often it was drawn and how long it went
// without being pumped.
class PumpWatch : public Display {
public:
    explicit PumpWatch(std::unique_ptr<Display> view) : view_(std::move(view)) {}

    void draw_frame(std::span<const double, CELLS> theta, std::span<const std::int64_t, CELLS> dist,
                    double angle) override {
        view_->draw_frame(theta, dist, angle);
        ++frames_;
    }
    void pump() override {
        view_->pump();
        note_pump();
    }
    void wait_and_pump(std::optional<double> at_most) override {
        view_->wait_and_pump(at_most);
        note_pump();
    }
    void show_status(const ConnectionStatus& status) override { view_->show_status(status); }
    bool is_closed() const override { return view_->is_closed(); }

    long frames() const { return frames_; }
    // Seconds, between the ends of two pumps in a row.
    double longest_gap() const { return longest_gap_.count(); }

private:
    void note_pump() {
        const auto now = std::chrono::steady_clock::now();
        if (last_pump_) {
            longest_gap_ = std::max(longest_gap_, std::chrono::duration<double>(now - *last_pump_));
        }
        last_pump_ = now;
    }

    std::unique_ptr<Display> view_;
    long frames_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_pump_;
    std::chrono::duration<double> longest_gap_{0};
};

// The program's own window, watched: start-up builds it through this factory, and `window` and
// `watch` then point at it.
inline ViewFactory watched_radar_view(RadarView*& window, PumpWatch*& watch) {
    return [&window, &watch](std::function<void()> on_select) -> std::unique_ptr<Display> {
        auto view = std::make_unique<RadarView>(std::move(on_select));
        window = view.get();
        auto watched = std::make_unique<PumpWatch>(std::move(view));
        watch = watched.get();
        return watched;
    };
}

}  // namespace quorvel::testing
