#include "tools/rigs/firmware_sim/usb_serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr double BYTE_SECONDS = 10.0 / 9600;

struct Host {
    std::vector<std::string> packets;
    UsbSerial chip{[this](std::string_view packet) { packets.emplace_back(packet); }};

    // Sends `text` at 9600 baud from `start`, ticking the chip every millisecond meanwhile.
    double send(std::string_view text, double start) {
        double t = start;
        for (const char byte : text) {
            chip.on_byte(byte, t);
            t += BYTE_SECONDS;
            chip.on_tick(t - 0.5 * BYTE_SECONDS);
        }
        return t;
    }
};

TEST(UsbSerial, HandsOverEachLineWhole) {
    Host host;
    const double end = host.send("12,85\r\n13,40\r\n", 0.0);
    host.chip.on_tick(end + 1.0);
    EXPECT_EQ(host.packets, (std::vector<std::string>{"12,85\r\n", "13,40\r\n"}));
}

TEST(UsbSerial, SendsATailWithoutLineFeedOnceTheLineIsQuiet) {
    Host host;
    const double end = host.send("Quorvel", 0.0);
    host.chip.on_tick(end + UsbSerial::LATENCY_SECONDS / 2);
    EXPECT_TRUE(host.packets.empty());
    host.chip.on_tick(end + UsbSerial::LATENCY_SECONDS);
    EXPECT_EQ(host.packets, std::vector<std::string>{"Quorvel"});
}

TEST(UsbSerial, SplitsALongLineIntoFullPackets) {
    Host host;
    host.send(std::string(UsbSerial::PACKET_BYTES + 3, 'x') + "\n", 0.0);
    ASSERT_EQ(host.packets.size(), 2U);
    EXPECT_EQ(host.packets[0].size(), UsbSerial::PACKET_BYTES);
    EXPECT_EQ(host.packets[1], "xxx\n");
}

}  // namespace
}  // namespace quorvel
