#pragma once
// systemd's notify protocol: what the program tells the service manager that started it, through
// the socket named in NOTIFY_SOCKET. Without it, nothing is ever sent.
#include <chrono>
#include <string>

namespace veltor {

// Whether a service manager listens (NOTIFY_SOCKET is set).
bool serviceManagerListens();
// Sends `state` ("READY=1", "STATUS=...", one assignment a line); a failure is not the run's.
void notifyServiceManager(const std::string& state);
// The watchdog's period (WATCHDOG_USEC, where WATCHDOG_PID is this process or unset); zero for none.
std::chrono::microseconds serviceWatchdogPeriod();

}  // namespace veltor
