#pragma once

#include <array>

namespace quorvel::testing {

// A Qt application object for a test (QCoreApplication, QApplication), started with no arguments
// but the program's name; Qt keeps a reference to the count, which therefore lives beside it.
template <class Application>
class TestApplication {
public:
    TestApplication() : application_(count_, arguments_.data()) {}

private:
    int count_ = 1;
    std::array<char, 16> name_{"core_test"};
    std::array<char*, 2> arguments_{name_.data(), nullptr};
    Application application_;
};

}  // namespace quorvel::testing
