// The broker's address and the topic names, as the command line gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "outlets/mqtt/broker_address.h"
#include "recorder/options.h"

namespace tarvin {
namespace {

TEST(BrokerUrl, AddressesAndTheirParts) {
  struct Case {
    const char* url;
    bool tls;
    const char* user;
    const char* password;
    bool has_password;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"mqtt://broker", false, "", "", false, "broker", 1883},
      {"mqtt://broker:1884", false, "", "", false, "broker", 1884},
      {"mqtt://broker/", false, "", "", false, "broker", 1883},
      {"mqtts://broker", true, "", "", false, "broker", 8883},
      {"mqtt://site7@10.0.0.5", false, "site7", "", false, "10.0.0.5", 1883},
      {"mqtt://site7:@10.0.0.5", false, "site7", "", true, "10.0.0.5", 1883},
      {"mqtt://site7:s3cret@10.0.0.5:2000", false, "site7", "s3cret", true, "10.0.0.5", 2000},
      {"mqtt://site7:p@ss:w@host", false, "site7", "p@ss:w", true, "host", 1883},
      {"mqtt://us%40er:a%2Fb@host", false, "us@er", "a/b", true, "host", 1883},
      {"mqtts://[::1]:8884", true, "", "", false, "::1", 8884},
      {"mqtt://[fe80::1]", false, "", "", false, "fe80::1", 1883},
  };
  for (const Case& c : cases) {
    BrokerAddress a;
    std::string error;
    ASSERT_TRUE(ParseBrokerUrl(c.url, &a, &error)) << c.url << ": " << error;
    EXPECT_EQ(a.tls, c.tls) << c.url;
    EXPECT_EQ(a.user, c.user) << c.url;
    EXPECT_EQ(a.password, c.password) << c.url;
    EXPECT_EQ(a.has_password, c.has_password) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
  }
  BrokerAddress v6;
  std::string error;
  ASSERT_TRUE(ParseBrokerUrl("mqtt://u:secret@[::1]:1", &v6, &error));
  EXPECT_EQ(v6.Where(), "[::1]:1");  // never the login
}

TEST(BrokerUrl, WhatIsRefusedAndWhy) {
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"tcp://broker", "mqtt://"},
      {"broker:1883", "mqtt://"},
      {"mqtt://", "no host"},
      {"mqtt://:1883", "no host"},
      {"mqtt://host:0", "port"},
      {"mqtt://host:65536", "port"},
      {"mqtt://host:http", "port"},
      {"mqtt://host:", "port"},
      {"mqtt://host/path", "path"},
      {"mqtt://host?x=1", "path"},
      {"mqtt://:pw@host", "no user"},
      {"mqtt://a%4@host", "escape"},
      {"mqtt://a%zz@host", "escape"},
      {"mqtt://[::1", "IPv6"},
      {"mqtt://[::1]x", "IPv6"},
      {"mqtt://a b", "host \"a b\""},
      {"mqtt://[fe80::1 x]", "not a host name"},
  };
  for (const auto& [url, why] : bad) {
    BrokerAddress a;
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(url, &a, &error)) << url;
    EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
  }
}

TEST(TopicNames, WildcardsSeparatorsAndNulAreRefused) {
  EXPECT_EQ(TopicNameProblem("site-7"), "");
  EXPECT_EQ(TopicNameProblem("Объект №3 (ворота)"), "");
  EXPECT_EQ(TopicNameProblem("COM1"), "");
  for (const std::string& bad : std::vector<std::string>{"a+b", "#", "a/b", std::string("a\0b", 3), ""})
    EXPECT_NE(TopicNameProblem(bad), "") << bad;
  EXPECT_EQ(SensorNameOfPort("COM3"), "COM3");
  EXPECT_EQ(SensorNameOfPort("/dev/ttyUSB0"), "ttyUSB0");
  EXPECT_EQ(SensorNameOfPort("/dev/serial/by-id/usb-FTDI_A1-if00"), "usb-FTDI_A1-if00");
  EXPECT_FALSE(HostName().empty());
}

// Runs the parser on `args` after the program's name.
int Parse(std::vector<const char*> args, RecorderOptions* o) {
  args.insert(args.begin(), "tarvin9-recorder");
  const auto code = ParseRecorderOptions(static_cast<int>(args.size()), args.data(), o);
  return code ? *code : -1;
}

TEST(RecorderMqttOptions, DefaultsEnvironmentPasswordAndUsageErrors) {
  ::unsetenv(kMqttPasswordVariable);
  RecorderOptions o;
  ASSERT_EQ(
      Parse({"--port", "/dev/ttyUSB0", "--mqtt", "mqtt://u@host", "--mqtt-samples", "1", "--ha-discovery"},
            &o),
      -1);
  EXPECT_EQ(o.mqtt.sensor, "ttyUSB0");
  EXPECT_EQ(o.mqtt.site, HostName());
  EXPECT_FALSE(o.mqtt.broker.has_password);
  EXPECT_EQ(o.mqtt.samples, 1.0);
  EXPECT_TRUE(o.mqtt.ha_discovery);

  ::setenv(kMqttPasswordVariable, "from env", 1);
  RecorderOptions e;
  ASSERT_EQ(Parse({"--port", "COM2", "--mqtt", "mqtt://u@host", "--site", "north", "--sensor", "gate"}, &e),
            -1);
  EXPECT_EQ(e.mqtt.broker.password, "from env");
  EXPECT_TRUE(e.mqtt.broker.has_password);
  EXPECT_EQ(e.mqtt.site, "north");
  EXPECT_EQ(e.mqtt.sensor, "gate");
  // A password in the address is the one meant.
  RecorderOptions u;
  ASSERT_EQ(Parse({"--port", "COM2", "--mqtt", "mqtt://u:given@host"}, &u), -1);
  EXPECT_EQ(u.mqtt.broker.password, "given");
  ::unsetenv(kMqttPasswordVariable);

  // Without --mqtt nothing is published and no broker option is taken.
  RecorderOptions none;
  ASSERT_EQ(Parse({"--port", "COM1"}, &none), -1);
  EXPECT_TRUE(none.mqtt.url.empty());

  const std::vector<std::vector<const char*>> usage = {
      {"--port", "COM1", "--mqtt", "http://host"},
      {"--port", "COM1", "--mqtt", "mqtt://host", "--site", "a/b"},
      {"--port", "COM1", "--mqtt", "mqtt://host", "--sensor", "x+"},
      {"--port", "COM1", "--mqtt", "mqtt://host", "--site", "#"},
      {"--port", "a/#", "--mqtt", "mqtt://host"},  // the default sensor name from the port
      {"--port", "COM1", "--site", "north"},       // broker options need --mqtt
      {"--port", "COM1", "--mqtt-samples", "1"},
      {"--port", "COM1", "--ha-discovery"},
      {"--port", "COM1", "--mqtt-v311"},
      {"--port", "COM1", "--mqtt", "mqtt://host", "--mqtt-samples", "-1"},
      {"--port", "COM1", "--mqtt", "mqtt://host", "--mqtt-samples", "1000"},
      {"--port", "COM1", "--mqtt", "mqtts://host"},  // TLS needs its CA file
      {"--port", "COM1", "--mqtt", "mqtt://host", "--mqtt-ca", "/etc/hostname"},
      {"--port", "COM1", "--mqtt", "mqtts://host", "--mqtt-ca", "/etc/hostname", "--mqtt-cert",
       "/etc/hostname"},
      {"--port", "COM1", "--mqtt", "mqtts://host", "--mqtt-ca", "/no/such/file"},
  };
  for (const auto& args : usage) {
    RecorderOptions bad;
    std::string joined;
    for (const char* a : args) joined += std::string(a) + " ";
    EXPECT_EQ(Parse(args, &bad), 2) << joined;
  }
}

}  // namespace
}  // namespace tarvin
