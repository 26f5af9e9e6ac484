#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The modal boxes and the number prompt, behind an interface that tests can script.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    virtual void show_warning(const std::string& title, const std::string& text) = 0;
    // A whole number over the full int range, or nothing when the user cancels.
    virtual std::optional<int> ask_number(const std::string& title, const std::string& text) = 0;
};

}  // namespace quorvel
