#include "tests/support/fakes/fake_dialogs.h"

namespace quorvel::testing {

void FakeDialogs::show_error(const std::string& title, const std::string& text) {
    note("error " + title + " | " + text);
    boxes.push_back(title);
    if (on_error) {
        on_error();
    }
}

void FakeDialogs::show_warning(const std::string& title, const std::string& text) {
    note("warning " + title + " | " + text);
    boxes.push_back(title);
}

std::optional<int> FakeDialogs::ask_number(const std::string& title, const std::string& text) {
    note("ask " + title);
    ++prompts;
    prompt = text;
    if (on_prompt) {
        on_prompt();
    }
    return answer;
}

void FakeDialogs::note(const std::string& entry) {
    if (journal_ != nullptr) {
        journal_->push_back(entry);
    }
}

}  // namespace quorvel::testing
