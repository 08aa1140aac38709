#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace quillo::test {

// A private D-Bus session bus for the tests of one process: dbus-daemon with the session
// configuration, on a socket of its own, so the tests never meet the user's helpers or each
// other's. It goes when the object does, or with the test process however that ends.
class SessionBus {
public:
    // Raises std::runtime_error when dbus-daemon cannot be started or has not told its address
    // within `startWait`.
    explicit SessionBus(std::chrono::milliseconds startWait = std::chrono::seconds(60));
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

    // Points DBUS_SESSION_BUS_ADDRESS of this process (and of the programs it starts) here.
    void exportToEnvironment() const;

private:
    pid_t pid_ = -1;
    std::string address_;
};

// The bus of this test process, started at the first call and exported to the environment.
// QtDBus connects to the session bus once per process, so every test in it shares this one;
// each test's own display gives its helper a name of its own on it.
SessionBus& sharedSessionBus();

}  // namespace quillo::test
