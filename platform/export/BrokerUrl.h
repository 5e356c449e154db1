#pragma once
// Where the MQTT broker is, as --mqtt gives it: mqtt://[USER@]HOST[:PORT][/PREFIX], or mqtts://
// for TLS.
#include <optional>
#include <string>
#include <string_view>

namespace veltor {

struct BrokerAddress {
  bool tls = false;               // mqtts://
  std::string user;               // empty for none
  std::string host;               // a name, an IPv4 address or an IPv6 one (given in brackets)
  int port = 1883;                // 1883, or 8883 with TLS, unless given
  std::string prefix = "veltor";  // the first levels of every topic but discovery's

  // "HOST:PORT" for messages ("[::1]:1883" for an IPv6 address).
  std::string where() const;
};

// The address in `url`, or nothing with what is wrong in `error`. A password in the URL is
// refused: it would show in the process list.
std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& error);

}  // namespace veltor
