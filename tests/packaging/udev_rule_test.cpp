#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "udev_rules.h"

namespace quorvel::testing {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const UdevItem* find_item(const UdevRule& rule, const std::string& key,
                          const std::string& attribute = "") {
    const auto found = std::find_if(rule.items.begin(), rule.items.end(), [&](const UdevItem& i) {
        return i.key == key && i.attribute == attribute;
    });
    return found == rule.items.end() ? nullptr : &*found;
}

std::string value_of(const UdevRule& rule, const std::string& key, const std::string& attribute) {
    const UdevItem* item = find_item(rule, key, attribute);
    return item == nullptr ? std::string() : item->op + item->value;
}

class QuorvelRules : public ::testing::Test {
protected:
    const std::vector<UdevRule> rules = parse_udev_rules(read_file(UDEV_RULE_FILE));
};

// systemd's seat rules apply the uaccess tag only from files sorted before 73-seat-late.rules.
TEST_F(QuorvelRules, SortBeforeTheSeatRulesThatApplyTheTag) {
    const std::string name = std::filesystem::path(UDEV_RULE_FILE).filename();
    ASSERT_TRUE(name.size() > 3 && std::isdigit(name[0]) && std::isdigit(name[1]) && name[2] == '-')
        << name;
    EXPECT_LT(name.substr(0, 2), "73") << name;
    EXPECT_TRUE(name.ends_with(".rules")) << name;
}

// Every rule gives its serial ports to the seat's user and keeps ModemManager off them.
TEST_F(QuorvelRules, EveryRuleTagsASerialPortForTheSeatAndModemManagerLeavesIt) {
    ASSERT_FALSE(rules.empty());
    for (const UdevRule& rule : rules) {
        SCOPED_TRACE("line " + std::to_string(rule.line));
        EXPECT_EQ(value_of(rule, "SUBSYSTEM", ""), "==tty");
        EXPECT_EQ(value_of(rule, "TAG", ""), "+=uaccess");
        EXPECT_EQ(value_of(rule, "ENV", "ID_MM_DEVICE_IGNORE"), "=1");
        EXPECT_NE(find_item(rule, "ATTRS", "idVendor"), nullptr);
    }
}

struct Chip {
    const char* name;
    const char* vendor;
    const char* product;  // "" for every product of the vendor
};

void PrintTo(const Chip& chip, std::ostream* out) {
    *out << chip.name;
}

class ChipRule : public QuorvelRules, public ::testing::WithParamInterface<Chip> {};

// Each chip has its rule, named in the comment above it.
TEST_P(ChipRule, IsCoveredByARuleThatNamesIt) {
    const Chip& chip = GetParam();
    const auto covers = [&](const UdevRule& rule) {
        const std::string product = value_of(rule, "ATTRS", "idProduct");
        return value_of(rule, "ATTRS", "idVendor") == std::string("==") + chip.vendor &&
               (product.empty() || product == std::string("==") + chip.product) &&
               rule.comment.find(chip.name) != std::string::npos;
    };
    EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), covers))
        << chip.name << " " << chip.vendor << ":" << chip.product;
}

INSTANTIATE_TEST_SUITE_P(
    UsbSerialChips, ChipRule,
    ::testing::Values(Chip{"Arduino", "2341", ""}, Chip{"Arduino SRL", "2a03", ""},
                      Chip{"WCH CH340", "1a86", "7523"}, Chip{"WCH CH341", "1a86", "5523"},
                      Chip{"WCH CH9102", "1a86", "55d4"}, Chip{"CP2102", "10c4", "ea60"},
                      Chip{"CP2105", "10c4", "ea70"}, Chip{"FTDI FT232R", "0403", "6001"},
                      Chip{"FT2232", "0403", "6010"}, Chip{"FT232H", "0403", "6014"},
                      Chip{"FT231X", "0403", "6015"}),
    [](const ::testing::TestParamInfo<Chip>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

struct BadRule {
    const char* why;
    const char* text;
    int line;
};

void PrintTo(const BadRule& rule, std::ostream* out) {
    *out << rule.why;
}

class RejectedRule : public ::testing::TestWithParam<BadRule> {};

// The reader refuses what udev refuses, and says on which line.
TEST_P(RejectedRule, IsRefusedAtItsLine) {
    try {
        parse_udev_rules(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const UdevSyntaxError& e) {
        EXPECT_EQ(e.line, GetParam().line) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, RejectedRule,
    ::testing::Values(BadRule{"assignment_to_a_match_key", "SUBSYSTEM=\"tty\"", 1},
                      BadRule{"unquoted_value", "# comment\nTAG+=uaccess", 2},
                      BadRule{"missing_comma", "SUBSYSTEM==\"tty\" TAG+=\"uaccess\"", 1},
                      BadRule{"unknown_key", "\nVENDOR==\"2341\"", 2},
                      BadRule{"attribute_missing", "ATTRS==\"2341\"", 1},
                      BadRule{"attribute_not_taken", "TAG{x}+=\"uaccess\"", 1},
                      BadRule{"unclosed_attribute", "ATTRS{idVendor==\"2341\"", 1},
                      BadRule{"unterminated_quote", "KERNEL==\"ttyUSB*, TAG+=\"uaccess\"", 1},
                      BadRule{"match_with_assignment_key", "MODE==\"0660\"", 1},
                      BadRule{"empty_item", "SUBSYSTEM==\"tty\",, TAG+=\"uaccess\"", 1},
                      BadRule{"file_ends_mid_continuation", "\nSUBSYSTEM==\"tty\", \\", 2}),
    [](const ::testing::TestParamInfo<BadRule>& info) { return std::string(info.param.why); });

// Continued lines make one rule, reported at its first line, with its comment.
TEST(UdevRules, JoinContinuedLinesAndKeepTheCommentAbove) {
    const std::vector<UdevRule> parsed = parse_udev_rules(
        "# first\n\n# Some chip\nSUBSYSTEM==\"tty\", \\\n  ATTRS{idVendor} == \"abcd\"\n");
    ASSERT_EQ(parsed.size(), 1U);
    EXPECT_EQ(parsed[0].line, 4);
    EXPECT_EQ(parsed[0].comment, "# Some chip\n");
    EXPECT_EQ(value_of(parsed[0], "ATTRS", "idVendor"), "==abcd");
}

}  // namespace
}  // namespace quorvel::testing
