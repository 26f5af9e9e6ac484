// initguid.h must come first, so that the GUIDs that windows.h and devguid.h declare
// (GUID_DEVINTERFACE_COMPORT, GUID_DEVCLASS_PORTS) are defined here.
// clang-format off
#include <initguid.h>
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <string>

#include "serial_link/win32_port_list.h"
#include "serial_link/win32_text.h"

namespace quorvel {

namespace {

// A registry text without the terminating NULs that REG_SZ data may or may not carry.
std::wstring registry_text(const std::wstring& data) {
    return data.substr(0, data.find(L'\0'));
}

std::wstring device_port_name(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring name(256, L'\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    const LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(name.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    name.resize(size / sizeof(wchar_t));
    return registry_text(name);
}

std::wstring device_text(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    std::wstring text(512, L'\0');
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(
            devices, &device, property, &type, reinterpret_cast<BYTE*>(text.data()),
            static_cast<DWORD>(text.size() * sizeof(wchar_t)), nullptr) ||
        type != REG_SZ) {
        return {};
    }
    return registry_text(text);
}

// The Ports class also holds printer ports (LPT1), which are not serial.
bool is_serial_port(const std::wstring& name) {
    return !name.empty() && name.compare(0, 3, L"LPT") != 0;
}

PortList setupapi_ports(const GUID& guid, DWORD flags) {
    PortList ports;
    HDEVINFO devices = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | flags);
    if (devices == INVALID_HANDLE_VALUE) {
        return ports;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::wstring name = device_port_name(devices, device);
        if (!is_serial_port(name)) {
            continue;
        }
        std::wstring description = device_text(devices, device, SPDRP_FRIENDLYNAME);
        if (description.empty()) {
            description = device_text(devices, device, SPDRP_DEVICEDESC);
        }
        ports.push_back({to_utf8(name), to_utf8(description)});
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ports;
}

// A SERIALCOMM value names the driver's device ("\Device\Serial0", "\Device\VCP0"); the
// standard driver's name says nothing a user would not assume.
std::string serialcomm_description(std::wstring device) {
    constexpr std::wstring_view PREFIX = L"\\Device\\";
    if (device.compare(0, PREFIX.size(), PREFIX) == 0) {
        device.erase(0, PREFIX.size());
    }
    if (device.empty() || device.compare(0, 6, L"Serial") == 0) {
        return "Serial port";
    }
    return "Serial port (" + to_utf8(device) + ")";
}

PortList serialcomm_ports() {
    PortList ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        std::wstring value(16384, L'\0');
        std::wstring data(256, L'\0');
        DWORD value_size = static_cast<DWORD>(value.size());
        DWORD data_size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, index, value.data(), &value_size, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &data_size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        value.resize(value_size);
        data.resize(data_size / sizeof(wchar_t));
        const std::wstring name = registry_text(data);
        if (!name.empty()) {
            ports.push_back({to_utf8(name), serialcomm_description(value)});
        }
    }
    RegCloseKey(key);
    return ports;
}

}  // namespace

PortList merge_port_lists(PortList known, const PortList& more) {
    for (const PortEntry& entry : more) {
        const bool listed = std::any_of(known.begin(), known.end(), [&](const PortEntry& port) {
            return port.device == entry.device;
        });
        if (!listed) {
            known.push_back(entry);
        }
    }
    return known;
}

PortList list_com_ports() {
    // Most USB adapters register the COM-port interface; some older drivers only join the Ports
    // class.
    PortList ports = setupapi_ports(GUID_DEVINTERFACE_COMPORT, DIGCF_DEVICEINTERFACE);
    ports = merge_port_lists(std::move(ports), setupapi_ports(GUID_DEVCLASS_PORTS, 0));
    return merge_port_lists(std::move(ports), serialcomm_ports());
}

}  // namespace quorvel
