// The Windows recorder, run under Wine, against the simulator on a
// pseudo-terminal: the bytes go through the Win32 port (CreateFile, DCB,
// COMMTIMEOUTS, ReadFile, WriteFile) as on a Windows desk. Wine maps the port
// COM7 to the simulator's /dev/pts/N through HKLM\Software\Wine\Ports.
// scripts/windows.sh sets TARVIN_WINDOWS_RECORDER (the .exe) and WINEPREFIX,
// and TARVIN_WINDOWS_MQTT when the recorder was built with libmosquitto: it
// then publishes to a real mosquitto on loopback that the test starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scope/oscillogram_file.h"
#include "tests/dc09/receiver_rig.h"
#include "tests/mqtt/broker_rig.h"
#include "tests/mqtt/test_certificates.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_rig.h"

namespace tarvin::testing {
namespace {

// The line settings of the pseudo-terminal the program holds, seen from outside.
bool LineSettings(const std::string& pty, termios* tio) {
  const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ::tcgetattr(fd, tio) == 0;
  ::close(fd);
  return ok;
}

// Leaves the line as a careless program might: with hardware and software handshakes.
bool LeaveHandshakesOn(const std::string& pty) {
  const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  termios tio{};
  bool ok = ::tcgetattr(fd, &tio) == 0;
  tio.c_cflag |= CRTSCTS;
  tio.c_iflag |= IXON | IXOFF;
  ok = ok && ::tcsetattr(fd, TCSANOW, &tio) == 0;
  ::close(fd);
  return ok;
}

class WineRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = Env("TARVIN_WINDOWS_RECORDER");
    ASSERT_FALSE(recorder_.empty()) << "TARVIN_WINDOWS_RECORDER names no recorder: run scripts/windows.sh";
    ASSERT_TRUE(std::filesystem::exists(recorder_)) << recorder_;
    ASSERT_FALSE(Env("WINEPREFIX").empty()) << "a private WINEPREFIX is needed";
    ASSERT_TRUE(sim_.Start(dir_.Folder(), {"--seed", "9"}));
    char target[PATH_MAX];
    ASSERT_NE(::realpath((dir_.Folder() + "COM1").c_str(), target), nullptr);
    pty_ = target;
    ASSERT_EQ(pty_.rfind("/dev/pts/", 0), 0u) << pty_;
    MapPort(kWinePort);
  }

  void MapPort(const std::string& name) {
    const std::string log = dir_.Folder() + "wine-reg.log";
    ASSERT_TRUE(MapWinePort(name, pty_, log)) << ReadText(log);
  }

  // A short run of the recorder on `port`; its exit code. Wine's server
  // outlives the program and takes its own services down a moment later: a
  // program started during that teardown fails to start (exit 1, nothing
  // run), so each run waits for the server to end first.
  int RunRecorder(const std::string& port, const std::string& seconds) {
    const std::string log = dir_.Folder() + "recorder.log";
    const int code = RunLogged({Env("WINE", "wine"), recorder_, "--port", port, "--duration", seconds},
                               dir_.Folder(), log);
    RunLogged({Env("WINESERVER", "wineserver"), "-w"}, "", log);
    return code;
  }

  void TearDown() override {
    publishing_.End(SIGKILL);
    if (HasFailure()) {
      std::cerr << "--- recorder output\n" << ReadText(dir_.Folder() + "recorder.log");
      std::cerr << "--- journal\n" << ReadText(dir_.Folder() + "journal.jsonl");
      std::cerr << "--- simulator log (end)\n" << sim_.LogTail(40);
    }
  }

  TempFolder dir_;
  SimProcess sim_;
  std::string recorder_;
  std::string pty_;
  ChildProcess publishing_;

  // Logged in with the password from the environment, plain or over TLS (the
  // site's CA, a client certificate the broker asks for), discovery on: the
  // state, an intrusion while the broker restarts delivered from the backlog
  // with no event lost, and the last will once the recorder is killed.
  void PublishThroughARestartAndDie(bool tls) {
    if (Env("TARVIN_WINDOWS_MQTT").empty()) GTEST_SKIP() << "this Windows recorder was built without MQTT";
    const std::string d = dir_.Folder();
    ASSERT_TRUE(MakeCertificates(d, "siteca"));
    ASSERT_TRUE(AddLogin(d + "pw", "site7", "pea 42"));
    const int tls_port = Broker(d).Port();  // a free port of its own
    Broker broker(d, "allow_anonymous false\npassword_file " + d +
                         "pw\npersistence true\npersistence_location " + d +
                         "\nautosave_interval 1\nlistener " + std::to_string(tls_port) +
                         " 127.0.0.1\ncafile " + d + "siteca.crt\ncertfile " + d + "server.crt\nkeyfile " +
                         d + "server.key\nrequire_certificate true");
    ASSERT_TRUE(broker.Start()) << broker.Log();
    Subscriber watcher(broker.Port(), true, {"site7", "pea 42"}, "#");
    ASSERT_TRUE(watcher.WaitSubscribed());
    std::vector<std::string> args = {Env("WINE", "wine"), recorder_,  "--port",
                                     kWinePort,           "--window", "200",
                                     "--ha-discovery",    "--mqtt",   broker.Url("site7")};
    if (tls) {
      args.back() = "mqtts://site7@127.0.0.1:" + std::to_string(tls_port);
      args.insert(args.end(), {"--mqtt-ca", "Z:" + d + "siteca.crt", "--mqtt-cert", "Z:" + d + "client.crt",
                               "--mqtt-key", "Z:" + d + "client.key"});
    }
    ::setenv("TARVIN_MQTT_PASSWORD", "pea 42", 1);
    ASSERT_TRUE(publishing_.Start(args, Logged(d, d + "recorder.log")));
    ::unsetenv("TARVIN_MQTT_PASSWORD");
    const auto state = [](const std::string& link) {
      return [link](const Received& r) {
        return Subscriber::EndsWith(r.topic, "/state") && r.Json()["link"] == link;
      };
    };
    ASSERT_TRUE(watcher.WaitFor(state("up"))) << broker.Log();
    ASSERT_TRUE(
        watcher.WaitFor([](const Received& r) { return Subscriber::EndsWith(r.topic, "/alarm/config"); }));

    broker.Stop();
    sim_.Send("intrusion 3");
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (Find(ReadJournal(d + "journal.jsonl"), "saved") == nullptr &&
           std::chrono::steady_clock::now() < until)
      ::usleep(100 * 1000);
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ASSERT_TRUE(watcher.WaitForEvent("saved"));
    std::set<int64_t> seqs;
    for (const Received& r : watcher.Messages())
      if (Subscriber::EndsWith(r.topic, "/event")) seqs.insert(r.Json()["seq"].get<int64_t>());
    EXPECT_EQ(static_cast<std::size_t>(*seqs.rbegin()), seqs.size()) << "an event lost to the outage";

    publishing_.Signal(SIGKILL);
    publishing_.Wait();
    ASSERT_TRUE(watcher.WaitFor(state("offline")));
  }
};

TEST_F(WineRecorder, LinkComesUpSamplesStreamAndAnIntrusionIsSaved) {
  const std::string journal = dir_.Folder() + "journal.jsonl";
  ASSERT_TRUE(LeaveHandshakesOn(pty_));
  const BusyMachine busy;
  // 200 samples a window at the line's 78 a second: the alarm's file is written
  // about 1.3 s after the alarm begins. The run ends by itself.
  ChildProcess recorder;
  ASSERT_TRUE(recorder.Start(
      {Env("WINE", "wine"), recorder_, "--port", kWinePort, "--window", "200", "--duration", "30"},
      Logged(dir_.Folder(), dir_.Folder() + "recorder.log")));

  // The intrusion comes once the link is up and the chart streams.
  bool intruded = false;
  bool held_settings = false;
  termios tio{};
  std::optional<int> ended;
  while (!(ended = recorder.Ended())) {
    if (!intruded && Find(ReadJournal(journal), "link_up") != nullptr && sim_.Stats()["samples"] > 400) {
      held_settings = LineSettings(pty_, &tio);
      sim_.Send("intrusion 3");
      intruded = true;
    }
    ::usleep(100 * 1000);  // the recorder runs on its own clock; this only paces the looking
  }
  EXPECT_EQ(*ended, 0) << "the recorder ended with status " << *ended;
  const std::vector<nlohmann::json> events = ReadJournal(journal);
  ASSERT_TRUE(intruded) << "the link never came up with samples streaming";
  // The port set the line up itself: no handshake left over from another program.
  ASSERT_TRUE(held_settings);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "RTS/CTS handshake left on";
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "XON/XOFF left on";

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().value("event", ""), "start");
  EXPECT_EQ(events.back().value("event", ""), "stop");
  // Every character of the line reached the engine, on a busy machine too.
  EXPECT_EQ(events.back()["counters"]["checksum_errors"], 0) << events.back().dump();
  const nlohmann::json* up = Find(events, "link_up");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ((*up)["firmware"], "2.0");
  EXPECT_EQ(Find(events, "wrong_firmware"), nullptr);
  EXPECT_EQ(Find(events, "link_lost"), nullptr) << "the link dropped under Wine";
  EXPECT_EQ(Find(events, "port_closed"), nullptr);
  EXPECT_EQ(Find(events, "save_failed"), nullptr);
  EXPECT_NE(Find(events, "alarm_begin"), nullptr);

  const nlohmann::json* saved = Find(events, "saved");
  ASSERT_NE(saved, nullptr) << "no oscillogram was saved for the intrusion";
  EXPECT_EQ((*saved)["trigger"], "alarm");
  EXPECT_EQ((*saved)["samples"], 200);
  Oscillogram file;
  const std::string path = HostPath((*saved)["path"].get<std::string>(), dir_.Folder());
  ASSERT_EQ(ReadOscillogram(path, &file), FileStatus::Ok) << path;
  ASSERT_EQ(file.count, 200);
  // ekClimate counts the simulator's samples: every one arrived, in order, through the Win32 port.
  for (std::size_t i = 1; i < file.ekClimate.size(); ++i)
    ASSERT_EQ(file.ekClimate[i], file.ekClimate[i - 1] + 1) << "a sample was lost before " << i;
  // The intrusion lifts the useful signal from 5..15 to about 45: it is in the file.
  uint32_t peak = 0;
  for (uint32_t u : file.useful) peak = std::max(peak, u);
  EXPECT_GE(peak, 35u);
  EXPECT_GE(sim_.Stats()["M"], 1) << "the version was never asked for";
}

// Port names as the operator gives them: past COM9 they need the device
// namespace; a port Wine does not map is reported at the start.
TEST_F(WineRecorder, PortNamesReachTheirDeviceOrAreReportedMissing) {
  MapPort("COM12");
  const std::string journal = dir_.Folder() + "journal.jsonl";
  const struct {
    const char* port;
    int exit_code;
    const char* last_event_reason;
    bool link_up;
  } cases[] = {
      {"COM12", 0, "duration", true},
      {"com12", 0, "duration", true},
      {"COM9", 4, "port_not_opened", false},  // not mapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    std::filesystem::remove(journal);
    EXPECT_EQ(RunRecorder(c.port, "4"), c.exit_code);
    const std::vector<nlohmann::json> events = ReadJournal(journal);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("event", ""), "stop");
    EXPECT_EQ(events.back().value("reason", ""), c.last_event_reason);
    const nlohmann::json* up = Find(events, "link_up");
    EXPECT_EQ(up != nullptr, c.link_up);
    if (up != nullptr) {
      EXPECT_EQ((*up)["firmware"], "2.0");
    }
  }
}

// Built without libmosquitto (TARVIN_QUICK=1 before it is cached), the
// Windows recorder cannot publish, and says so rather than record without the
// broker it was told of.
TEST_F(WineRecorder, MqttIsRefusedWithOneLineAndExitCode2) {
  if (!Env("TARVIN_WINDOWS_MQTT").empty()) GTEST_SKIP() << "this Windows recorder publishes (WineMqtt)";
  const std::string log = dir_.Folder() + "recorder.log";
  EXPECT_EQ(RunLogged({Env("WINE", "wine"), recorder_, "--port", kWinePort, "--mqtt", "mqtt://127.0.0.1"},
                      dir_.Folder(), log),
            2);
  const std::string said = ReadText(log);
  EXPECT_NE(said.find("tarvin9-recorder: --mqtt: this build of the recorder has no MQTT client"),
            std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(std::filesystem::exists(dir_.Folder() + "journal.jsonl"));
}

// The installer's service component, as a site's administrator runs it
// silently: the settings land in ProgramData\Tarvin-9, Wine's service manager
// starts the recorder, which streams from the mapped port and publishes under
// the site and sensor given, and reports to the alarm receiving centre
// encrypted with the key the installer copied; `sc stop` ends it as a signal would, with `stop`
// journalled last and told to the broker; a settings line it does not know
// keeps it from starting, named in the journal; the uninstaller removes the
// service and its settings and leaves the journal.
TEST_F(WineRecorder, TheInstallersServiceStreamsPublishesStopsCleanlyAndIsUninstalled) {
  const std::string installer = Env("TARVIN_WINDOWS_INSTALLER");
  if (installer.empty()) GTEST_SKIP() << "no installer: Qt for Windows was not built";
  const std::string data = Env("WINEPREFIX") + "/drive_c/ProgramData/Tarvin-9/";
  const std::string journal = data + "journal.jsonl", settings = data + "recorder.ini";
  const std::string log = dir_.Folder() + "sc.log";
  std::filesystem::remove(journal);
  const bool mqtt = !Env("TARVIN_WINDOWS_MQTT").empty();
  const std::string d = dir_.Folder();
  ASSERT_TRUE(AddLogin(d + "pw", "site7", "pea 42"));
  Broker broker(d, "allow_anonymous false\npassword_file " + d + "pw\npersistence false");
  ASSERT_TRUE(!mqtt || broker.Start()) << broker.Log();
  std::unique_ptr<Subscriber> watcher;
  if (mqtt)
    watcher = std::make_unique<Subscriber>(broker.Port(), false, Subscriber::Login{"site7", "pea 42"},
                                           "tarvin9/north/gate/#");
  ASSERT_TRUE(!mqtt || watcher->WaitSubscribed());
  // The recorder for Windows has OpenSSL, which its DC-09 needs, where it has libmosquitto.
  const std::string key_hex = "00112233445566778899AABBCCDDEEFF";
  std::ofstream(d + "site.key") << key_hex << "\n";
  Receiver centre(d, ReceiverOptions{"tcp", "1234", key_hex});
  ASSERT_TRUE(!mqtt || centre.Start()) << centre.Said();
  std::string key_path = "Z:" + d + "site.key";
  std::replace(key_path.begin(), key_path.end(), '/', '\\');

  const auto wine = [&](std::vector<std::string> args) {
    args.insert(args.begin(), Env("WINE", "wine"));
    return RunLogged(args, "", log);
  };
  // Wine counts a service among its own processes and ends them all a few
  // seconds after the last other program: the server is kept until the end.
  ASSERT_EQ(RunLogged({Env("WINESERVER", "wineserver"), "-p"}, "", log), 0);
  const std::string bin = Env("WINEPREFIX") + "/drive_c/Program Files/Tarvin-9/bin/";
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] {
    wine({"sc", "stop", "tarvin9-recorder"});
    wine({"sc", "delete", "tarvin9-recorder"});
    RunLogged({Env("WINESERVER", "wineserver"), "-k"}, "", log);
  }};
  std::vector<std::string> install = {installer, "/S", "/SERVICE", "/PORT=" + std::string(kWinePort)};
  if (mqtt)
    install.insert(install.end(), {"/SITE=north", "/SENSOR=gate",
                                   "/BROKER=mqtt://site7:pea%2042@127.0.0.1:" + std::to_string(broker.Port()),
                                   "/DC09=" + centre.Url(), "/DC09ACCOUNT=1234", "/DC09KEY=" + key_path});
  ASSERT_EQ(wine(install), 0) << ReadText(log);
  EXPECT_NE(ReadText(settings).find("port=\"COM7\""), std::string::npos) << ReadText(settings);

  const auto wait_for = [&](const std::function<bool(const std::vector<nlohmann::json>&)>& seen) {
    for (const auto until = std::chrono::steady_clock::now() + 3 * kGenerous;
         std::chrono::steady_clock::now() < until; ::usleep(100 * 1000))
      if (seen(ReadJournal(journal))) return true;
    return false;
  };
  ASSERT_TRUE(wait_for([](const auto& events) { return Find(events, "link_up") != nullptr; }))
      << "the service never brought the link up\n"
      << ReadText(log);
  sim_.Send("intrusion 3");
  EXPECT_TRUE(wait_for([](const auto& events) { return Find(events, "saved") != nullptr; }))
      << "the service saved no oscillogram";
  if (mqtt) {
    EXPECT_TRUE(watcher->WaitFor([](const Received& r) {
      return r.topic == "tarvin9/north/gate/state" && r.Json()["link"] == "up";
    })) << broker.Log();
    EXPECT_TRUE(std::filesystem::exists(data + "dc09.key"));
    EXPECT_TRUE(centre.WaitForMessage([](const nlohmann::json& m) {
      const auto reported = ReportedIn(m);
      return m.value("id", "") == "*SIA-DCS" && reported && reported->code == "BA" && reported->zone == 1;
    })) << centre.Said();
  }
  EXPECT_EQ(wine({"sc", "stop", "tarvin9-recorder"}), 0) << ReadText(log);
  EXPECT_TRUE(wait_for([](const auto& events) { return Find(events, "stop") != nullptr; }));
  // The centre's acknowledgement of the stop may follow it: the recorder's own last word is `stop`.
  std::vector<nlohmann::json> events = ReadJournal(journal);
  while (!events.empty() && events.back().value("event", "").rfind("dc09_", 0) == 0) events.pop_back();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("event", ""), "stop");
  EXPECT_EQ(events.back().value("reason", ""), "service_stop");
  EXPECT_EQ(events.back()["counters"]["checksum_errors"], 0) << events.back().dump();
  Received stop;
  EXPECT_TRUE(!mqtt || watcher->WaitForEvent("stop", &stop)) << broker.Log();

  // A line the recorder does not know: the service does not start, and says why.
  std::ofstream(settings, std::ios::app) << "windwo = 200\n";
  // After its `stop` the service still hands what waits to the broker and the
  // centre: the service manager starts it again once it has stopped.
  const auto refused = [](const std::vector<nlohmann::json>& events) {
    const nlohmann::json* refusal = Find(events, "settings_refused");
    return refusal != nullptr && (*refusal)["reason"].get<std::string>().find("windwo") != std::string::npos;
  };
  for (int i = 0; i < 30 && !refused(ReadJournal(journal)); ++i) {
    wine({"sc", "start", "tarvin9-recorder"});
    ::usleep(1000 * 1000);
  }
  EXPECT_TRUE(refused(ReadJournal(journal))) << ReadText(journal);
  if (mqtt) {
    EXPECT_TRUE(centre.WaitForMessage([](const nlohmann::json& m) {
      const auto reported = ReportedIn(m);
      return reported && reported->code == "YX";
    })) << "the centre was not told the recorder stopped\n"
        << centre.Said();
  }

  // The uninstaller runs a copy of itself and returns at once: its work is waited for.
  ASSERT_EQ(wine({bin + "../Uninstall.exe", "/S"}), 0);
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i, ::usleep(200 * 1000))
    gone = !std::filesystem::exists(bin + "tarvin9-recorder.exe") &&
           wine({"sc", "query", "tarvin9-recorder"}) != 0;
  EXPECT_TRUE(gone) << "the program or its service stayed";
  EXPECT_FALSE(std::filesystem::exists(settings)) << "the settings, which may hold a password, stayed";
  EXPECT_FALSE(std::filesystem::exists(data + "dc09.key")) << "the centre's key stayed";
  EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST_F(WineRecorder, PublishesPlainThroughABrokerRestartAndItsWillSaysOffline) {
  PublishThroughARestartAndDie(false);
}

TEST_F(WineRecorder, PublishesOverTlsWithTheSitesCaAndAClientCertificate) {
  PublishThroughARestartAndDie(true);
}

}  // namespace
}  // namespace tarvin::testing
