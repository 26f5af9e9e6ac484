#pragma once

#include <QImage>
#include <chrono>
#include <string>

#include "tests/support/x_client.h"

namespace quorvel::testing {

// The window's area of the whole screen, as the X server has it now.
QImage grab(const ScreenArea& area);

// The area once it has stopped changing (two looks 200 ms apart agree), or as it is when
// `within` has passed.
QImage settled(const ScreenArea& area, std::chrono::milliseconds within);

// How many pixels differ between two pictures of one size; every pixel when the sizes differ.
long pixels_wrong(const QImage& seen, const QImage& expected);

// Saves the pictures beside the test's working folder, so that a failure can be looked at.
void keep_for_inspection(const std::string& name, const QImage& seen, const QImage& expected);

}  // namespace quorvel::testing
