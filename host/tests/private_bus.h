#pragma once
// A D-Bus session bus of the test's own, so tests that speak D-Bus never depend on (or
// disturb) the session they run in.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pavu::test_bus {

struct PrivateBus {
    std::string address;  // empty when dbus-daemon could not start
    int pid = 0;
    void stop() {
        if (pid > 0) kill(pid, SIGTERM);
        pid = 0;
    }
};

// Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it.
inline PrivateBus startPrivateBus() {
    PrivateBus bus;
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return bus;
    char address[512] = {0}, pid[64] = {0};
    bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    pclose(out);
    if (!read) return bus;
    bus.address = address;
    while (!bus.address.empty() && (bus.address.back() == '\n' || bus.address.back() == ' ')) bus.address.pop_back();
    bus.pid = std::atoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    return bus;
}

}  // namespace pavu::test_bus
