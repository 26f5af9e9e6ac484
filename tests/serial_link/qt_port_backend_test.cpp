#include "serial_link/qt_port_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A sysfs of our own: terminals under class/tty, each a link to its device's directory, as the
// kernel lays them out.
class FakeSysfs {
public:
    FakeSysfs() { fs::create_directories(root / "class" / "tty"); }
    ~FakeSysfs() { fs::remove_all(root); }

    // A terminal of the 8250 driver, with the UART type that it found (0: none).
    void add_uart(const std::string& name, int type) {
        const fs::path device = root / "devices/platform/serial8250/serial8250:0" / name;
        add_tty(name, device);
        std::ofstream(root / "class" / "tty" / name / "type") << type << '\n';
    }
    // A terminal of a USB adapter, plugged in at `usb_path` ("1-1.2") of bus 1.
    void add_usb(const std::string& name, const std::string& usb_path) {
        add_tty(name, root / "devices/pci0000:00/0000:00:14.0/usb1" / usb_path /
                          (usb_path + ":1.0") / name);
    }

    const fs::path root = fs::temp_directory_path() / ("quorvel-sysfs-" + std::to_string(getpid()));

private:
    void add_tty(const std::string& name, const fs::path& device) {
        const fs::path tty = root / "class" / "tty" / name;
        fs::create_directories(tty);
        fs::create_directories(device);
        fs::create_directory_symlink(device, tty / "device");
    }
};

TEST(QtPortBackendListing, LeavesOutPortsWithNoUartAndTellsTwinAdaptersApartByWhereTheyArePlugged) {
    FakeSysfs sysfs;
    sysfs.add_uart("ttyS0", 4);  // a 16550A
    sysfs.add_uart("ttyS1", 0);
    sysfs.add_uart("ttyS2", 0);
    sysfs.add_usb("ttyUSB0", "1-1.2");
    sysfs.add_usb("ttyUSB1", "1-1.3");
    const QtPortBackend backend(sysfs.root);

    const PortList shown = backend.shown_ports({
        {"/dev/ttyS0", "", "", ""},
        {"/dev/ttyS1", "", "", ""},
        {"/dev/ttyUSB0", "USB Serial", "", ""},
        {"/dev/ttyS2", "", "", ""},
        {"/dev/ttyUSB1", "USB Serial", "", ""},
        // Known to the enumerator, not to sysfs: nothing says that it has no device.
        {"/dev/ttyACM0", "Arduino Uno", "8573", ""},
    });

    const PortList expected = {
        {"/dev/ttyS0", ""},
        {"/dev/ttyUSB0", "USB Serial (USB 1-1.2)"},
        {"/dev/ttyUSB1", "USB Serial (USB 1-1.3)"},
        {"/dev/ttyACM0", "Arduino Uno"},
    };
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace quorvel
