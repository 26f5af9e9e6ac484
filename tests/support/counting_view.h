#pragma once

#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/start_up.h"
#include "view/radar_view.h"
#include "view/radar_window.h"

namespace quorvel::testing {

// The program's real window, counting the frames it draws.
class CountingView : public Display {
public:
    explicit CountingView(std::function<void()> on_select) : view_(std::move(on_select)) {}

    void draw_frame(std::span<const double, CELLS> theta, std::span<const std::int64_t, CELLS> dist,
                    double angle) override {
        view_.draw_frame(theta, dist, angle);
        ++frames;
    }
    void pump() override { view_.pump(); }
    void wait_and_pump(std::optional<double> at_most) override { view_.wait_and_pump(at_most); }
    void show_status(const ConnectionStatus& status) override { view_.show_status(status); }
    bool is_closed() const override { return view_.is_closed(); }

    QPushButton& button() { return view_.window().btn_select(); }

    long frames = 0;

private:
    RadarView view_;
};

// Builds a CountingView where start-up builds the window, and points `view` at it.
inline ViewFactory counting_view_factory(CountingView*& view) {
    return [&view](std::function<void()> on_select) -> std::unique_ptr<Display> {
        auto counting = std::make_unique<CountingView>(std::move(on_select));
        view = counting.get();
        return counting;
    };
}

}  // namespace quorvel::testing
