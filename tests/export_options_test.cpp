// The export options of both programs: what each takes, and every value refused with its
// message before the dialogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Exports.h"
#include "app/SimOptions.h"
#include "app/VeltorOptions.h"
#include "chart/ExportValues.h"
#include "platform/export/BrokerUrl.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::TempDir;

struct Case {
  std::vector<std::string> arguments;
  std::string message;  // empty: taken
};

const Case cases[] = {
    {{"--metrics", "/var/lib/node-exporter/veltor.prom"}, ""},
    {{"--metrics="}, "--metrics needs a file name"},
    {{"--name", "bench 2"}, ""},
    {{"--name", "labor-wärme"}, ""},
    {{"--name", "a/b"}, "--name 'a/b': the name cannot hold '/'"},
    {{"--name", "a+"}, "--name 'a+': the name cannot hold '+'"},
    {{"--name", "#1"}, "--name '#1': the name cannot hold '#'"},
    {{"--name", "a\tb"}, "--name 'a\tb': the name cannot hold control characters"},
    {{"--name", "a\x7f"}, "--name 'a\x7f': the name cannot hold control characters"},
    {{"--name", "a\xc2\x85"}, "--name 'a\xc2\x85': the name cannot hold control characters"},
    {{"--name", "a\xff"}, "--name 'a\xff': the name is not UTF-8 text"},
    {{"--name", "a\xe2\x82"}, "--name 'a\xe2\x82': the name is not UTF-8 text"},
    {{"--name", "\xed\xa0\x80"}, "--name '\xed\xa0\x80': the name is not UTF-8 text"},
    {{"--name="}, "--name '': the name is empty"},
    {{"--mqtt", "mqtt://127.0.0.1"}, ""},
    {{"--mqtt", "mqtts://lab@broker.example:8883/lab/room1/"}, ""},
    {{"--mqtt", "mqtt://[::1]:1884"}, ""},
    {{"--mqtt", "broker:1883"}, "--mqtt: 'broker:1883' is not mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://..."},
    {{"--mqtt", "http://broker"}, "--mqtt: unknown scheme 'http' in 'http://broker': mqtt:// or mqtts://"},
    {{"--mqtt", "MQTT://broker"}, "--mqtt: unknown scheme 'MQTT' in 'MQTT://broker': mqtt:// or mqtts://"},
    {{"--mqtt", "mqtt://broker:0"}, "--mqtt: the port in 'mqtt://broker:0' must be 1 to 65535"},
    {{"--mqtt", "mqtt://broker:65536"}, "--mqtt: the port in 'mqtt://broker:65536' must be 1 to 65535"},
    {{"--mqtt", "mqtt://broker:18830000"}, "--mqtt: the port in 'mqtt://broker:18830000' must be 1 to 65535"},
    {{"--mqtt", "mqtt://broker:-1"}, "--mqtt: the port in 'mqtt://broker:-1' must be 1 to 65535"},
    {{"--mqtt", "mqtt://broker:"}, "--mqtt: the port in 'mqtt://broker:' must be 1 to 65535"},
    {{"--mqtt", "mqtt://[::1]:x"}, "--mqtt: the port in 'mqtt://[::1]:x' must be 1 to 65535"},
    {{"--mqtt", "mqtt://[::1"}, "--mqtt: the IPv6 address in 'mqtt://[::1' is not [ADDRESS]"},
    {{"--mqtt", "mqtt://"}, "--mqtt: no broker host in 'mqtt://'"},
    {{"--mqtt", "mqtt://lab@:1883"}, "--mqtt: no broker host in 'mqtt://lab@:1883'"},
    {{"--mqtt", "mqtt://@broker"}, "--mqtt: the user before '@' in 'mqtt://@broker' is empty"},
    {{"--mqtt", "mqtt://lab:secret@broker"},
     "--mqtt: a password does not go in the URL, where every user of the machine can read it: give it in "
     "--mqtt-password-file FILE or VELTOR_MQTT_PASSWORD"},
    {{"--mqtt", "mqtt://broker/lab/#"}, "--mqtt: the prefix in 'mqtt://broker/lab/#' cannot hold '+' or '#'"},
    {{"--mqtt", "mqtt://broker/a//b"}, "--mqtt: the prefix in 'mqtt://broker/a//b' has an empty level"},
    {{"--mqtt", "mqtt://bro\nker"}, "--mqtt: 'mqtt://bro\nker' holds control characters"},
    {{"--mqtt-qos", "1"}, ""},
    {{"--mqtt-qos", "2"}, "--mqtt-qos takes 0 or 1, not '2'"},
    {{"--mqtt-no-discovery"}, ""},
    {{"--mqtt-no-discovery=yes"}, "--mqtt-no-discovery takes no value"},
    {{"--mqtt-ca="}, "--mqtt-ca needs a file name"},
};

TEST(ExportOptions, BothProgramsTakeThemAndRefuseTheSameValues) {
  for (const Case& c : cases) {
    const VeltorCommandLine v = parseVeltorOptions(c.arguments);
    const SimCommandLine s = parseSimOptions(c.arguments);
    EXPECT_EQ(v.message, c.message) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(s.message, c.message) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(v.action == VeltorCommandLine::Action::error, !c.message.empty());
    EXPECT_EQ(s.action == SimCommandLine::Action::error, !c.message.empty());
  }
  const SimCommandLine s = parseSimOptions({"--metrics", "m.prom", "--zero", "3", "--name", "x"});
  EXPECT_EQ(s.options.exports.metricsFile, "m.prom");
  EXPECT_EQ(s.options.exports.name, "x");
  EXPECT_EQ(s.options.board.zeroCounts, 3);
}

TEST(ExportOptions, TheBrokerUrlGivesSchemeUserHostPortAndPrefix) {
  struct Address {
    std::string url;
    bool tls;
    std::string user, host;
    int port;
    std::string prefix, where;
  };
  const Address addresses[] = {
      {"mqtt://broker", false, "", "broker", 1883, "veltor", "broker:1883"},
      {"mqtts://broker", true, "", "broker", 8883, "veltor", "broker:8883"},
      {"mqtts://lab@10.0.0.2:9883/lab/room1/", true, "lab", "10.0.0.2", 9883, "lab/room1", "10.0.0.2:9883"},
      {"mqtt://[::1]:1884/", false, "", "::1", 1884, "veltor", "[::1]:1884"},
      {"mqtt://a.b@broker/x", false, "a.b", "broker", 1883, "x", "broker:1883"},
  };
  for (const Address& a : addresses) {
    std::string error;
    const std::optional<BrokerAddress> b = parseBrokerUrl(a.url, error);
    ASSERT_TRUE(b) << a.url << ": " << error;
    EXPECT_EQ(b->tls, a.tls) << a.url;
    EXPECT_EQ(b->user, a.user) << a.url;
    EXPECT_EQ(b->host, a.host) << a.url;
    EXPECT_EQ(b->port, a.port) << a.url;
    EXPECT_EQ(b->prefix, a.prefix) << a.url;
    EXPECT_EQ(b->where(), a.where) << a.url;
  }
}

// What the options cannot say alone, found before the dialogue: files that cannot be read, a
// password without a user, companions without --mqtt.
TEST(ExportOptions, FilesAndPasswordsAreCheckedBeforeTheDialogue) {
  TempDir dir;
  const std::string ca = dir.write("ca.crt", "-----BEGIN CERTIFICATE-----\n");
  const std::string password = dir.write("password", "correct horse\nsecond line\n");
  const std::string empty = dir.write("empty", "\n");
  const std::string missing = (dir.path / "missing").string();
  struct Checked {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const Checked checks[] = {
      {{"--mqtt", "mqtts://lab@broker", "--mqtt-ca", ca, "--mqtt-password-file", password}, ""},
      {{"--mqtt", "mqtts://broker", "--mqtt-ca", missing}, "--mqtt-ca: " + missing + ": No such file or directory"},
      {{"--mqtt", "mqtts://broker", "--mqtt-ca", dir.path.string()},
       "--mqtt-ca: " + dir.path.string() + ": Is a directory"},
      {{"--mqtt", "mqtt://broker", "--mqtt-ca", ca}, "--mqtt-ca is for a broker with TLS: mqtts://"},
      {{"--mqtt", "mqtt://lab@broker", "--mqtt-password-file", missing},
       "--mqtt-password-file: " + missing + ": No such file or directory"},
      {{"--mqtt", "mqtt://lab@broker", "--mqtt-password-file", empty},
       "--mqtt-password-file: " + empty + " holds no password"},
      {{"--mqtt", "mqtt://broker", "--mqtt-password-file", password},
       "a password needs a user: --mqtt mqtt://USER@HOST"},
      {{"--mqtt-qos", "1"}, "the --mqtt- options need --mqtt URL"},
      {{"--mqtt-password-file", password}, "the --mqtt- options need --mqtt URL"},
      {{"--metrics", missing + "/m.prom"},
       "--metrics: " + (dir.path / "missing" / ".m.prom.tmp").string() + ": No such file or directory"},
  };
  for (const Checked& c : checks) {
    const SimCommandLine s = parseSimOptions(c.arguments);
    ASSERT_EQ(s.action, SimCommandLine::Action::run) << s.message;
    EXPECT_EQ(Exports(s.options.exports, true).problem(), c.problem) << ::testing::PrintToString(c.arguments);
  }
}

TEST(ExportOptions, TheDefaultNameIsTheMachineAndWhatTheLoggerRunsOn) {
  EXPECT_EQ((LoggerName{"", "labpc", false}.forPort(0x378)), "labpc-lpt1");
  EXPECT_EQ((LoggerName{"", "labpc", false}.forPort(0x278)), "labpc-lpt2");
  EXPECT_EQ((LoggerName{"", "labpc", true}.forPort(0x278)), "labpc-sim");
  EXPECT_EQ((LoggerName{"bench", "labpc", false}.forPort(0x278)), "bench");
}

}  // namespace
}  // namespace veltor
