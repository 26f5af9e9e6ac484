#include "udev_rules.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace quorvel::testing {

namespace {

// What udev(7) lets each key do: match (== !=), assign (= += -= :=), and take an {attribute}.
enum class Attribute { NONE, REQUIRED, OPTIONAL };

struct KeyRules {
    bool match;
    bool assign;
    Attribute attribute;
};

const std::map<std::string, KeyRules>& udev_keys() {
    using enum Attribute;
    static const std::map<std::string, KeyRules> keys{
        {"ACTION", {true, false, NONE}},    {"DEVPATH", {true, false, NONE}},
        {"KERNEL", {true, false, NONE}},    {"KERNELS", {true, false, NONE}},
        {"SUBSYSTEM", {true, false, NONE}}, {"SUBSYSTEMS", {true, false, NONE}},
        {"DRIVER", {true, false, NONE}},    {"DRIVERS", {true, false, NONE}},
        {"ATTR", {true, true, REQUIRED}},   {"ATTRS", {true, false, REQUIRED}},
        {"SYSCTL", {true, true, REQUIRED}}, {"ENV", {true, true, REQUIRED}},
        {"CONST", {true, false, REQUIRED}}, {"TAG", {true, true, NONE}},
        {"TAGS", {true, false, NONE}},      {"TEST", {true, false, OPTIONAL}},
        {"PROGRAM", {true, false, NONE}},   {"RESULT", {true, false, NONE}},
        {"NAME", {true, true, NONE}},       {"SYMLINK", {true, true, NONE}},
        {"OWNER", {false, true, NONE}},     {"GROUP", {false, true, NONE}},
        {"MODE", {false, true, NONE}},      {"SECLABEL", {false, true, REQUIRED}},
        {"OPTIONS", {false, true, NONE}},   {"IMPORT", {false, true, REQUIRED}},
        {"RUN", {false, true, OPTIONAL}},   {"LABEL", {false, true, NONE}},
        {"GOTO", {false, true, NONE}},
    };
    return keys;
}

UdevItem parse_item(const std::string& text, int line) {
    static const std::regex item(
        R"re(([A-Z_]+)(\{([^{}"]+)\})?[ \t]*(==|!=|\+=|-=|:=|=)[ \t]*"([^"]*)")re");
    std::smatch parts;
    if (!std::regex_match(text, parts, item)) {
        throw UdevSyntaxError(line, "not KEY{attribute}OP\"value\": " + text);
    }
    UdevItem result{parts[1], parts[3], parts[4], parts[5]};
    const auto known = udev_keys().find(result.key);
    if (known == udev_keys().end()) {
        throw UdevSyntaxError(line, "unknown key " + result.key);
    }
    const KeyRules& rules = known->second;
    const bool is_match = result.op == "==" || result.op == "!=";
    if (is_match ? !rules.match : !rules.assign) {
        throw UdevSyntaxError(line, result.key + " cannot take " + result.op);
    }
    if (rules.attribute == Attribute::REQUIRED && result.attribute.empty()) {
        throw UdevSyntaxError(line, result.key + " needs an {attribute}");
    }
    if (rules.attribute == Attribute::NONE && !result.attribute.empty()) {
        throw UdevSyntaxError(line, result.key + " takes no {attribute}");
    }
    return result;
}

// Splits at the commas between items; a comma inside a quoted value belongs to the value.
std::vector<std::string> split_items(const std::string& rule, int line) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    for (const char c : rule) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == ',' && !quoted) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted) {
        throw UdevSyntaxError(line, "unterminated quote");
    }
    items.push_back(current);
    for (std::string& item : items) {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first == std::string::npos) {
            throw UdevSyntaxError(line, "empty item");
        }
        item = item.substr(first, last - first + 1);
    }
    return items;
}

}  // namespace

std::vector<UdevRule> parse_udev_rules(const std::string& text) {
    std::vector<UdevRule> rules;
    std::istringstream lines(text);
    std::string physical;
    std::string logical;
    std::string comment;
    int number = 0;
    int first = 0;
    while (std::getline(lines, physical)) {
        ++number;
        if (logical.empty()) {
            first = number;
            const auto start = physical.find_first_not_of(" \t");
            if (start == std::string::npos) {
                comment.clear();
                continue;
            }
            if (physical[start] == '#') {
                comment += physical.substr(start) + '\n';
                continue;
            }
        }
        if (!physical.empty() && physical.back() == '\\') {
            logical += physical.substr(0, physical.size() - 1);
            continue;
        }
        logical += physical;
        UdevRule rule{first, comment, {}};
        for (const std::string& item : split_items(logical, first)) {
            rule.items.push_back(parse_item(item, first));
        }
        rules.push_back(rule);
        logical.clear();
        comment.clear();
    }
    if (!logical.empty()) {
        throw UdevSyntaxError(first, "the file ends inside a continued line");
    }
    return rules;
}

}  // namespace quorvel::testing
