#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// The board's USB-serial chip: it collects the bytes the microcontroller's UART sends and hands
// them to the host in packets, at a line feed, when its buffer is full, or when the line has
// been quiet for its latency time. A line therefore reaches the host whole, as it usually does
// from a real board. Times are in seconds of board time.
class UsbSerial {
public:
    static constexpr std::size_t PACKET_BYTES = 62;
    static constexpr double LATENCY_SECONDS = 16e-3;

    using Host = std::function<void(std::string_view packet)>;

    explicit UsbSerial(Host host) : host_(std::move(host)) {}

    void on_byte(char byte, double t);
    // Sends what waits once the line has been quiet for the latency time.
    void on_tick(double t);

private:
    void send();

    Host host_;
    std::string pending_;
    double last_byte_at_ = 0.0;
};

}  // namespace quorvel
