#include "serial_link/port_names.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct NamingCase {
    const char* name;
    std::vector<FoundPort> found;
    std::vector<std::string> shown;
};

void PrintTo(const NamingCase& c, std::ostream* out) {
    *out << c.name;
}

class TellApart : public ::testing::TestWithParam<NamingCase> {};

TEST_P(TellApart, AddsWhatTellsRepeatedDescriptionsApart) {
    const NamingCase& c = GetParam();
    const PortList ports = tell_apart(c.found);

    std::vector<std::string> shown;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].device, c.found[i].device) << "the order and devices stay";
        shown.push_back(ports[i].description);
    }
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TellApart,
    ::testing::Values(
        NamingCase{"DistinctDescriptionsStayAsTheyAre",
                   {{"/dev/ttyACM0", "Arduino Uno", "8573", "USB 1-1"},
                    {"/dev/ttyUSB0", "FT232R USB UART", "A50285BI", "USB 1-2"}},
                   {"Arduino Uno", "FT232R USB UART"}},
        NamingCase{"TwinsWithSerialNumbersAreToldApartByThem",
                   {{"/dev/ttyUSB0", "QEMU USB SERIAL", "1-0000:00:04.0-1", "USB 3-1"},
                    {"/dev/ttyUSB1", "QEMU USB SERIAL", "1-0000:00:04.0-2", "USB 3-2"},
                    {"/dev/ttyACM0", "Arduino Uno", "8573", "USB 1-1"}},
                   {"QEMU USB SERIAL (serial 1-0000:00:04.0-1)",
                    "QEMU USB SERIAL (serial 1-0000:00:04.0-2)", "Arduino Uno"}},
        // Cheap clones share one serial number, or have none.
        NamingCase{"TwinsWithoutTheirOwnSerialNumberAreToldApartByWhereTheyArePlugged",
                   {{"/dev/ttyUSB0", "USB Serial", "", "USB 1-1.2"},
                    {"/dev/ttyUSB1", "USB Serial", "", "USB 1-1.3"},
                    {"/dev/ttyUSB2", "USB Serial", "0001", "USB 1-4"},
                    {"/dev/ttyUSB3", "USB Serial", "0001", "USB 1-5"}},
                   {"USB Serial (USB 1-1.2)", "USB Serial (USB 1-1.3)", "USB Serial (USB 1-4)",
                    "USB Serial (USB 1-5)"}},
        NamingCase{"TwinsWithNothingToTellThemApartKeepTheirDescription",
                   {{"/dev/ttyS4", "", "", ""}, {"/dev/ttyS5", "", "", ""}},
                   {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
