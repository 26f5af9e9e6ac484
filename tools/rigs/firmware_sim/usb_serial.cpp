/*
 * Gathers bytes until send() passes them on: of a 100-byte line, 62 go when the buffer fills, 38
 * at the line feed.
 */
#include "tools/rigs/firmware_sim/usb_serial.h"

namespace quorvel {

void UsbSerial::on_byte(char byte, double t) {
    pending_.push_back(byte);
    last_byte_at_ = t;
    if (byte == '\n' || pending_.size() >= PACKET_BYTES) {
        send();
    }
}

void UsbSerial::on_tick(double t) {
    if (!pending_.empty() && t - last_byte_at_ >= LATENCY_SECONDS) {
        send();
    }
}

void UsbSerial::send() {
    host_(pending_);
    pending_.clear();
}

}  // namespace quorvel
