#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::testing {

// One KEY{attribute}OP"value" of a udev rule, such as ATTRS{idVendor}=="2341".
struct UdevItem {
    std::string key;
    std::string attribute;
    std::string op;
    std::string value;
};

// A rule: one logical line of a rules file, with the comment lines right above it.
struct UdevRule {
    int line = 0;
    std::string comment;
    std::vector<UdevItem> items;
};

class UdevSyntaxError : public std::runtime_error {
public:
    UdevSyntaxError(int line, const std::string& reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason), line(line) {}
    int line;
};

// Reads rules as udev does (comments, continued lines, comma-separated items, the operators each
// key allows); throws UdevSyntaxError at the first line udev would reject.
std::vector<UdevRule> parse_udev_rules(const std::string& text);

}  // namespace quorvel::testing
