// Windows' serial errors in words, and the port listing. The listing runs under
// quorvel-wine-com, where Wine lists COM1 through the SERIALCOMM registry key alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "serial_link/win32_port_error.h"
#include "serial_link/win32_port_list.h"

namespace quorvel {
namespace {

struct WordsCase {
    const char* rule;
    DWORD code;
    PortStage stage;
    std::string before;  // the words before the system's own message
    std::string after;
};

// Names the case by its rule in test output, not by its bytes.
void PrintTo(const WordsCase& c, std::ostream* out) {
    *out << c.rule;
}

class Win32PortWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(Win32PortWordsTest, NameThePortTheSystemsReasonAndWhatToDo) {
    const WordsCase& c = GetParam();
    const std::string expected = "COM3: " + c.before + system_message(c.code) + c.after;

    EXPECT_EQ(win32_port_error("COM3", c.code, c.stage).what(), expected);
}

const std::string HELD =
    " (another program probably holds the port, such as the Arduino IDE's "
    "serial monitor: close it)";

INSTANTIATE_TEST_SUITE_P(
    Errors, Win32PortWordsTest,
    ::testing::Values(WordsCase{"AMissingPortIsNoSuchPort", ERROR_FILE_NOT_FOUND,
                                PortStage::opening, "no such port (", ")"},
                      WordsCase{"AccessDeniedOnOpenMeansAnotherProgramHoldsIt", ERROR_ACCESS_DENIED,
                                PortStage::opening, "", HELD},
                      WordsCase{"AccessDeniedOnceOpenMeansTheDeviceWentAway", ERROR_ACCESS_DENIED,
                                PortStage::open, "device disconnected (", ")"},
                      WordsCase{"ARemovedDeviceIsDisconnected", ERROR_DEVICE_REMOVED,
                                PortStage::open, "device disconnected (", ")"},
                      WordsCase{"AnotherFailureIsTheSystemsReasonAlone", ERROR_INVALID_PARAMETER,
                                PortStage::open, "", ""}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(Win32PortWords, TheSystemsMessageEndsWithoutFullStopOrLineEnd) {
    const std::string message = system_message(ERROR_ACCESS_DENIED);

    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_last_of(".\r\n"), std::string::npos) << message;
    EXPECT_EQ(system_message(0xdeadbeef), "system error 3735928559");
}

TEST(Win32PortWords, OnlyFailuresOfAGoneDeviceCloseThePort) {
    for (const DWORD code : {ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED, ERROR_ACCESS_DENIED,
                             ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED}) {
        EXPECT_TRUE(device_gone(code)) << code;
    }
    for (const DWORD code : {ERROR_INVALID_PARAMETER, ERROR_OPERATION_ABORTED, ERROR_NOT_SUPPORTED,
                             ERROR_IO_PENDING}) {
        EXPECT_FALSE(device_gone(code)) << code;
    }
}

TEST(Win32PortList, RegistryPortsFollowSetupApisAndRepeatNone) {
    const PortList setupapi{{"COM3", "USB-SERIAL CH340 (COM3)"}, {"COM4", "Arduino Uno (COM4)"}};
    const PortList registry{{"COM1", "Serial port"}, {"COM3", "Serial port (VCP0)"}};

    EXPECT_EQ(merge_port_lists(setupapi, registry), (PortList{{"COM3", "USB-SERIAL CH340 (COM3)"},
                                                              {"COM4", "Arduino Uno (COM4)"},
                                                              {"COM1", "Serial port"}}));
}

TEST(Win32PortList, FindsCom1ThroughTheRegistryUnderWine) {
    const PortList ports = list_com_ports();

    EXPECT_NE(std::find(ports.begin(), ports.end(), PortEntry{"COM1", "Serial port"}), ports.end());
}

}  // namespace
}  // namespace quorvel
