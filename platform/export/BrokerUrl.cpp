/*
 * Takes a broker URL apart from the outside in: scheme, then the prefix after the first slash,
 * then the user before the last '@', and what remains is host and port. Each step narrows the view
 * the next one works on, so their order matters. Fields the URL leaves out keep the defaults of
 * BrokerAddress, and the first part that does not fit ends the parse with a message and no
 * address.
 */
#include "platform/export/BrokerUrl.h"

namespace veltor {

namespace {

bool hasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string BrokerAddress::where() const {
  // A host name or IPv4 address has no colon, so one marks IPv6, whose brackets parseBrokerUrl
  // took off.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& error) {
  const std::string shown = "'" + std::string(url) + "'";
  BrokerAddress address;
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    error = shown + " is not mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://...";
    return std::nullopt;
  }
  const std::string_view name = url.substr(0, scheme);
  if (name == "mqtts") {
    // Sets only the default; a port in the URL still replaces it further down.
    address.tls = true;
    address.port = 8883;
  } else if (name != "mqtt") {
    error = "unknown scheme '" + std::string(name) + "' in " + shown + ": mqtt:// or mqtts://";
    return std::nullopt;
  }
  if (hasControl(url)) {
    error = shown + " holds control characters";
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme + 3);
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    std::string_view prefix = rest.substr(slash + 1);
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    // Both are wildcards in MQTT subscriptions and not allowed in a topic that is published to.
    if (prefix.find_first_of("+#") != std::string_view::npos) {
      error = "the prefix in " + shown + " cannot hold '+' or '#'";
      return std::nullopt;
    }
    // Slashes at the end are already gone, so "lab/" passes as "lab", while "host//lab" and
    // "host/a//b" are refused.
    if (prefix.starts_with('/') || prefix.find("//") != std::string_view::npos) {
      error = "the prefix in " + shown + " has an empty level";
      return std::nullopt;
    }
    // "host/" names no prefix and keeps the default one.
    if (!prefix.empty()) address.prefix = prefix;
  }
  // The last '@' divides, so a user name may itself hold one: "a@b@host" gives user "a@b".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    address.user = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (address.user.find(':') != std::string::npos) {
      // Unlike the other messages, this one leaves the URL out, so the password is not repeated in
      // it.
      error =
          "a password does not go in the URL, where every user of the machine can read it: "
          "give it in --mqtt-password-file FILE or VELTOR_MQTT_PASSWORD";
      return std::nullopt;
    }
    if (address.user.empty()) {
      error = "the user before '@' in " + shown + " is empty";
      return std::nullopt;
    }
  }
  // Empty means no port was given and the default stays. A colon with nothing after it is passed
  // on as ":", which fails the digit check instead of counting as no port.
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    // Position 1 means "[]", brackets without an address.
    if (close == std::string_view::npos || close == 1) {
      error = "the IPv6 address in " + shown + " is not [ADDRESS]";
      return std::nullopt;
    }
    address.host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) {
      error = shown + " has '" + std::string(after) + "' after the address";
      return std::nullopt;
    }
    if (!after.empty()) port = after.substr(1);
    if (after == ":") port = ":";  // an empty port is refused below
  } else {
    // Outside brackets the first colon ends the host, so a bare "fe80::1" becomes host "fe80" with
    // port ":1" and is refused.
    const size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) port = ":";
  }
  if (address.host.empty()) {
    error = "no broker host in " + shown;
    return std::nullopt;
  }
  if (!port.empty()) {
    long number = 0;
    bool digits = port.size() <= 5;
    for (char c : port) {
      digits = digits && c >= '0' && c <= '9';
      number = number * 10 + (c - '0');
    }
    // Five digits can still be too many: "70000" passes the digit check and fails the range.
    if (!digits || number < 1 || number > 65535) {
      error = "the port in " + shown + " must be 1 to 65535";
      return std::nullopt;
    }
    address.port = static_cast<int>(number);
  }
  return address;
}

}  // namespace veltor
