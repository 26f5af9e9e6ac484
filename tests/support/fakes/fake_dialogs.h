#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "tests/support/fakes/journal.h"

namespace quorvel::testing {

// The user at the boxes and the port prompt: notes the boxes' titles, and answers the prompt with
// `answer` (nothing: cancelled).
class FakeDialogs : public Dialogs {
public:
    FakeDialogs() = default;
    // Also notes every box and prompt in `journal`: "error {title} | {text}", "ask {title}".
    explicit FakeDialogs(Journal& journal) : journal_(&journal) {}

    void show_error(const std::string& title, const std::string& text) override;
    void show_warning(const std::string& title, const std::string& text) override;
    std::optional<int> ask_number(const std::string& title, const std::string& text) override;

    std::optional<int> answer;
    // The titles of the boxes shown, in order.
    std::vector<std::string> boxes;
    // How often the prompt was shown, and its text the last time.
    int prompts = 0;
    std::string prompt;
    // Runs once an error box has been shown.
    std::function<void()> on_error;
    // Runs while the prompt is open, before it gives its answer: a user who takes their time.
    std::function<void()> on_prompt;

private:
    void note(const std::string& entry);

    Journal* journal_ = nullptr;
};

}  // namespace quorvel::testing
