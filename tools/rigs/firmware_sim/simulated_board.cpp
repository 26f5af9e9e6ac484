/*
 * Couples simavr's ATmega328P to the servo, range sensor and USB chip models, with the cycle
 * counter as their common clock. run_until drives everything: as instructions execute, simavr
 * calls the static callbacks, which recover the board from their void pointer and pass on a pin
 * level or byte with the current time. A trigger pulse that the sensor answers becomes two cycle
 * timers that raise and drop the echo pin, while a periodic timer lets the USB chip flush. simavr
 * keeps `this` for these callbacks, so the object must stay at one address.
 */
#include "tools/rigs/firmware_sim/simulated_board.h"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr char SERVO_PORT = 'B';
constexpr int SERVO_BIT = 1;  // D9
constexpr char TRIGGER_PORT = 'D';
constexpr int TRIGGER_BIT = 7;  // D7
constexpr char ECHO_PORT = 'B';
constexpr int ECHO_BIT = 0;  // D8
constexpr char UART = '0';
constexpr std::uint32_t USB_TICK_MICROSECONDS = 1000;

// simavr reports loading and tracing on standard output, which carries the simulator's own
// messages; only its errors are worth passing on.
void log_errors_only(avr_t*, const int level, const char* format, va_list arguments) {
    if (level <= LOG_ERROR) {
        std::vfprintf(stderr, format, arguments);
    }
}

bool level_of(std::uint32_t pin_value) {
    return (pin_value & 1U) != 0;
}

SimulatedBoard& board_of(void* board) {
    return *static_cast<SimulatedBoard*>(board);
}

}  // namespace

SimulatedBoard::SimulatedBoard(const std::filesystem::path& firmware, Scene scene,
                               UsbSerial::Host host)
    : sensor_(std::move(scene)), usb_(std::move(host)) {
    // Installed before the ELF is read, so that it covers the loader's messages too.
    avr_global_logger_set(log_errors_only);
    elf_firmware_t elf{};
    if (elf_read_firmware(firmware.c_str(), &elf) != 0) {
        throw std::runtime_error("cannot read the firmware " + firmware.string());
    }
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (avr_ == nullptr || avr_init(avr_) != 0) {
        std::free(elf.flash);
        throw std::runtime_error("simavr has no ATmega328P");
    }
    // An Arduino ELF names neither the chip nor the clock; the board fixes both.
    elf.frequency = CLOCK_HZ;
    avr_load_firmware(avr_, &elf);
    std::free(elf.flash);
    connect_parts();
}

SimulatedBoard::~SimulatedBoard() {
    avr_terminate(avr_);
    std::free(avr_);
}

double SimulatedBoard::now() const {
    return static_cast<double>(avr_->cycle) / CLOCK_HZ;
}

void SimulatedBoard::run_until(double t) {
    // At 16 MHz, t = 0.002 s is cycle 32,000. One step can take several cycles, so the run may end
    // slightly past that; a time already reached runs nothing.
    const auto end = static_cast<avr_cycle_count_t>(t * CLOCK_HZ);
    while (avr_->cycle < end) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) {
            throw std::runtime_error("the firmware stopped");
        }
    }
}

void SimulatedBoard::reset() {
    avr_reset(avr_);
    // A reset clears simavr's timers, the USB tick among them, and whatever echo was on its way.
    avr_cycle_timer_cancel(avr_, raise_echo, this);
    avr_cycle_timer_cancel(avr_, drop_echo, this);
    // The echo may have been high when its drop timer was cancelled; without this the pin would
    // stay high after the restart.
    avr_raise_irq(echo_pin_, 0);
    start_usb_ticks();
}

void SimulatedBoard::connect_parts() {
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(SERVO_PORT), SERVO_BIT),
                            on_servo_pin, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(TRIGGER_PORT), TRIGGER_BIT),
                            on_trigger_pin, this);
    echo_pin_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(ECHO_PORT), ECHO_BIT);

    // The UART's bytes go to the USB-serial chip rather than to simavr's console dump.
    std::uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS(UART), &flags);
    flags &= ~AVR_UART_FLAG_STDIO;
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS(UART), &flags);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ(UART), UART_IRQ_OUTPUT),
                            on_uart_byte, this);
    start_usb_ticks();
}

void SimulatedBoard::start_echo(const Echo& echo) {
    // Both timers count from now, the end of the trigger pulse. An obstacle at 40 cm gives a 200
    // us delay and a 2320 us width: up after about 3,200 cycles, down after about 40,320.
    const auto delay = static_cast<avr_cycle_count_t>(echo.delay * CLOCK_HZ);
    const auto width = static_cast<avr_cycle_count_t>(echo.width * CLOCK_HZ);
    avr_cycle_timer_register(avr_, delay, raise_echo, this);
    avr_cycle_timer_register(avr_, delay + width, drop_echo, this);
}

void SimulatedBoard::start_usb_ticks() {
    avr_cycle_timer_cancel(avr_, tick_usb, this);
    avr_cycle_timer_register_usec(avr_, USB_TICK_MICROSECONDS, tick_usb, this);
}

void SimulatedBoard::on_servo_pin(avr_irq_t*, std::uint32_t value, void* board) {
    SimulatedBoard& self = board_of(board);
    self.servo_.on_signal(level_of(value), self.now());
}

void SimulatedBoard::on_trigger_pin(avr_irq_t*, std::uint32_t value, void* board) {
    SimulatedBoard& self = board_of(board);
    const double t = self.now();
    // The sensor looks where the horn points at this moment, so a trigger sent while the servo is
    // still turning measures along the way, not at the target angle.
    if (const auto echo = self.sensor_.on_trigger(level_of(value), t, self.servo_.angle_at(t))) {
        self.start_echo(*echo);
    }
}

void SimulatedBoard::on_uart_byte(avr_irq_t*, std::uint32_t value, void* board) {
    SimulatedBoard& self = board_of(board);
    self.usb_.on_byte(static_cast<char>(value), self.now());
}

std::uint64_t SimulatedBoard::raise_echo(avr_t*, std::uint64_t, void* board) {
    avr_raise_irq(board_of(board).echo_pin_, 1);
    // Zero makes this timer a one-shot; tick_usb returns its next cycle instead and so keeps
    // running.
    return 0;
}

std::uint64_t SimulatedBoard::drop_echo(avr_t*, std::uint64_t, void* board) {
    avr_raise_irq(board_of(board).echo_pin_, 0);
    return 0;
}

std::uint64_t SimulatedBoard::tick_usb(avr_t* avr, std::uint64_t when, void* board) {
    SimulatedBoard& self = board_of(board);
    self.usb_.on_tick(self.now());
    // Counting from `when`, the cycle this tick was due, keeps ticks 16,000 cycles apart even if
    // the call came a little late.
    return when + avr_usec_to_cycles(avr, USB_TICK_MICROSECONDS);
}

}  // namespace quorvel
