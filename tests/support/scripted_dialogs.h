#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"

namespace quorvel::testing {

// The user at the port prompt, always picking the first port listed; the boxes are noted.
class ScriptedDialogs : public Dialogs {
public:
    void show_error(const std::string& title, const std::string&) override {
        boxes.push_back(title);
    }
    void show_warning(const std::string& title, const std::string&) override {
        boxes.push_back(title);
    }
    std::optional<int> ask_number(const std::string&, const std::string&) override {
        ++prompts;
        return 0;
    }

    std::vector<std::string> boxes;
    int prompts = 0;
};

}  // namespace quorvel::testing
