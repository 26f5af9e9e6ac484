#pragma once

#include <QRect>
#include <chrono>

#include "tests/support/x_client.h"

namespace quorvel::testing {

// A window of the test's own at `cover`, outside the window manager's placing, shown until the
// middle of `area` shows it on the screen (at most `within`) and then taken away again: what lay
// beneath it is then exposed, for its owner to repaint. False when it never showed.
bool cover_for_a_moment(const QRect& cover, const ScreenArea& area,
                        std::chrono::milliseconds within);

}  // namespace quorvel::testing
