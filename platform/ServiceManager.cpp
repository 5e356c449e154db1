/*
 * Wraps libsystemd's notify calls, keeping no state and reporting no failure to the caller.
 */
#include "platform/ServiceManager.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace veltor {

bool serviceManagerListens() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket != nullptr && *socket != '\0';
}

void notifyServiceManager(const std::string& state) { sd_notify(0, state.c_str()); }

std::chrono::microseconds serviceWatchdogPeriod() {
  uint64_t usec = 0;
  // A negative result, an error, gives zero just as no watchdog does.
  return std::chrono::microseconds(sd_watchdog_enabled(0, &usec) > 0 ? usec : 0);
}

}  // namespace veltor
