#pragma once

#include <cstdint>
#include <filesystem>

#include "tools/programs/scene/scene.h"
#include "tools/rigs/firmware_sim/range_sensor.h"
#include "tools/rigs/firmware_sim/servo.h"
#include "tools/rigs/firmware_sim/usb_serial.h"

struct avr_t;
struct avr_irq_t;

namespace quorvel {

// An Uno-class board on simavr: an ATmega328P at 16 MHz running a firmware ELF, a servo on D9,
// a range sensor with its trigger on D7 and its echo on D8 looking into a scene, and the UART
// behind a USB-serial chip. There is no bootloader: the sketch starts straight after a reset.
class SimulatedBoard {
public:
    static constexpr std::uint32_t CLOCK_HZ = 16'000'000;

    // Throws std::runtime_error when the ELF cannot be read.
    SimulatedBoard(const std::filesystem::path& firmware, Scene scene, UsbSerial::Host host);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Seconds of board time since power-on; a reset does not turn it back.
    double now() const;
    // Runs the microcontroller until board time `t`; throws std::runtime_error if it stops.
    void run_until(double t);
    // Restarts the microcontroller, as a pulse on its reset pin does. The servo and the sensor
    // keep their state, as real ones would.
    void reset();

    double servo_angle() const { return servo_.angle_at(now()); }

private:
    static void on_servo_pin(avr_irq_t* irq, std::uint32_t value, void* board);
    static void on_trigger_pin(avr_irq_t* irq, std::uint32_t value, void* board);
    static void on_uart_byte(avr_irq_t* irq, std::uint32_t value, void* board);
    static std::uint64_t raise_echo(avr_t* avr, std::uint64_t when, void* board);
    static std::uint64_t drop_echo(avr_t* avr, std::uint64_t when, void* board);
    static std::uint64_t tick_usb(avr_t* avr, std::uint64_t when, void* board);

    void connect_parts();
    void start_echo(const Echo& echo);
    void start_usb_ticks();

    avr_t* avr_ = nullptr;
    avr_irq_t* echo_pin_ = nullptr;
    Servo servo_;
    RangeSensor sensor_;
    UsbSerial usb_;
};

}  // namespace quorvel
