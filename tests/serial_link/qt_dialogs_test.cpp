#include "serial_link/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <functional>
#include <limits>

namespace quorvel {
namespace {

struct PromptCase {
    const char* name;
    bool accept;
    int entered;
    std::optional<int> expected;
};

void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << c.name;
}

class QtDialogsPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(QtDialogsPrompt, TakesAnyWholeNumberOrNothingOnCancel) {
    const PromptCase& c = GetParam();
    int minimum = 0;
    int maximum = 0;
    QString label;
    // Plays the user once the modal prompt is up.
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        minimum = prompt->intMinimum();
        maximum = prompt->intMaximum();
        label = prompt->labelText();
        prompt->setIntValue(c.entered);
        c.accept ? prompt->accept() : prompt->reject();
    });

    QtDialogs dialogs;
    EXPECT_EQ(dialogs.ask_number("Select COM Port", "Available Ports:"), c.expected);
    EXPECT_EQ(minimum, std::numeric_limits<int>::min());
    EXPECT_EQ(maximum, std::numeric_limits<int>::max());
    EXPECT_EQ(label.toStdString(), "Available Ports:");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtDialogsPrompt,
    ::testing::Values(PromptCase{"Lowest", true, std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::min()},
                      PromptCase{"Highest", true, std::numeric_limits<int>::max(),
                                 std::numeric_limits<int>::max()},
                      PromptCase{"Cancelled", false, 3, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
