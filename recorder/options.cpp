#include "recorder/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/file_io.h"
#include "cli/number_option.h"
#include "engine/link_engine.h"
#include "recorder/settings_file.h"
#include "recorder/windows_service.h"

namespace tarvin {

int ComPortNumber(const std::string& port) {
  if (port.size() < 4 || port.size() > 5 ||
      (port.compare(0, 3, "COM") != 0 && port.compare(0, 3, "com") != 0))
    return 0;
  int number = 0;
  for (std::size_t i = 3; i < port.size(); ++i) {
    if (port[i] < '0' || port[i] > '9') return 0;
    number = number * 10 + (port[i] - '0');
  }
  return number >= 1 && number <= 70 ? number : 0;
}

bool MqttBuiltIn() {
#ifdef TARVIN_HAVE_MQTT
  return true;
#else
  return false;
#endif
}

bool Dc09BuiltIn() {
#ifdef TARVIN_HAVE_DC09
  return true;
#else
  return false;
#endif
}

namespace {

// Seconds above zero.
CLI::Validator AboveZero() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
          return "\"" + text + "\" is not a number of seconds";
        return value > 0 ? std::string() : text + " is not above 0 seconds";
      },
      "above 0");
}

// Where this parse's complaints go; set for the length of one parse.
const Complaint* g_complain = nullptr;

void Complain(const std::string& line) {
  if (g_complain != nullptr && *g_complain)
    (*g_complain)(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

int UsageError(const std::string& option, const std::string& what) {
  Complain("tarvin9-recorder: " + option + ": " + what + " (see --help)");
  return 2;
}

// Checks and completes the broker options once the command line is parsed.
std::optional<int> FinishMqttOptions(RecorderOptions* o) {
  if (o->mqtt.url.empty()) return std::nullopt;
  if (!MqttBuiltIn())
    return UsageError("--mqtt",
                      "this build of the recorder has no MQTT client; publish from a Linux recorder");
  std::string error;
  if (!ParseBrokerUrl(o->mqtt.url, &o->mqtt.broker, &error))
    return UsageError("--mqtt", o->mqtt.url + " " + error);
  if (!o->mqtt.broker.has_password && !o->mqtt.broker.user.empty()) {
    if (const char* password = std::getenv(kMqttPasswordVariable)) {
      o->mqtt.broker.password = password;
      o->mqtt.broker.has_password = true;
    }
  }
  if (!o->mqtt.broker.tls && !(o->mqtt.ca.empty() && o->mqtt.cert.empty() && o->mqtt.key.empty()))
    return UsageError("--mqtt-ca", "certificates are for an mqtts:// broker");
  if (o->mqtt.broker.tls && o->mqtt.ca.empty())
    return UsageError("--mqtt-ca", "an mqtts:// broker needs its CA file");
  if (o->mqtt.cert.empty() != o->mqtt.key.empty())
    return UsageError("--mqtt-cert", "the client certificate and --mqtt-key come together");
  if (o->mqtt.site.empty()) o->mqtt.site = HostName();
  if (o->mqtt.sensor.empty()) o->mqtt.sensor = SensorNameOfPort(o->port);
  for (const auto& [option, name] :
       {std::pair<const char*, const std::string&>{"--site", o->mqtt.site},
        std::pair<const char*, const std::string&>{"--sensor", o->mqtt.sensor}}) {
    const std::string problem = TopicNameProblem(name);
    if (!problem.empty()) return UsageError(option, "\"" + name + "\" " + problem);
  }
  return std::nullopt;
}

// The broker's options: each needs --mqtt.
void AddMqttOptions(CLI::App& app, RecorderOptions* o) {
  auto* mqtt = app.add_option(
      "--mqtt", o->mqtt.url,
      "publish to an MQTT broker: mqtt://[user[:password]@]host[:port] (1883), or mqtts://... for TLS "
      "(8883). Better than a password in the address, which the process list shows: set it in the "
      "environment variable TARVIN_MQTT_PASSWORD");
  mqtt->type_name("URL");
  app.add_option("--mqtt-ca", o->mqtt.ca,
                 "mqtts: the CA certificate file (PEM) the broker's certificate is checked against")
      ->check(CLI::ExistingFile)
      ->needs(mqtt);
  app.add_option("--mqtt-cert", o->mqtt.cert, "mqtts: this recorder's client certificate (PEM)")
      ->check(CLI::ExistingFile)
      ->needs(mqtt);
  app.add_option("--mqtt-key", o->mqtt.key, "mqtts: the client certificate's private key (PEM)")
      ->check(CLI::ExistingFile)
      ->needs(mqtt);
  app.add_option("--site", o->mqtt.site,
                 "the site in the topics tarvin9/<site>/<sensor>/... (default: the host name)")
      ->type_name("NAME")
      ->needs(mqtt);
  app.add_option("--sensor", o->mqtt.sensor, "the sensor in the topics (default: the port's name)")
      ->type_name("NAME")
      ->needs(mqtt);
  app.add_option("--mqtt-samples", o->mqtt.samples,
                 "publish chart summaries at most HZ times a second, each with the minimum and maximum of "
                 "every signal since the one before (default 0: none)")
      ->type_name("HZ")
      ->check(Between(0, 100))
      ->needs(mqtt);
  app.add_flag("--ha-discovery", o->mqtt.ha_discovery,
               "also publish retained Home Assistant discovery messages for the alarm, link and balance")
      ->needs(mqtt);
  app.add_flag("--mqtt-v311", o->mqtt.v311,
               "speak MQTT 3.1.1 to a broker that has no MQTT 5; an oscillogram then comes as JSON: "
               "{\"name\":...,\"size\":N,\"base64\":...}")
      ->needs(mqtt);
}

// The alarm receiving centre's options: each needs --dc09 (but --dc09-backup,
// whose lone use is named by the check that follows).
void AddDc09Options(CLI::App& app, RecorderOptions* o) {
  Dc09Options& d = o->dc09;
  auto* dc09 = app.add_option("--dc09", d.url,
                              "report alarms, troubles and walk tests to an alarm receiving centre over SIA "
                              "DC-09: tcp://HOST:PORT or udp://HOST:PORT");
  dc09->type_name("URL");
  app.add_option("--dc09-backup", d.backup_url,
                 "a second path to the centre, used while the first does not answer")
      ->type_name("URL");
  app.add_option("--dc09-account", d.account,
                 "this site's account at the centre: 3 to 16 hex digits (required)")
      ->type_name("HEX")
      ->needs(dc09);
  app.add_option("--dc09-receiver", d.receiver,
                 "the receiver number the centre gave: 1 to 6 hex digits (default: none)")
      ->type_name("HEX")
      ->needs(dc09);
  app.add_option("--dc09-prefix", d.prefix, "the line prefix the centre gave: 1 to 6 hex digits")
      ->type_name("HEX")
      ->capture_default_str()
      ->needs(dc09);
  app.add_option("--dc09-format", d.format, "sia (SIA DCS codes) or cid (Ademco Contact ID)")
      ->capture_default_str()
      ->needs(dc09);
  app.add_option("--dc09-zone", d.zone, "the zone the sensor is at the centre")
      ->check(Between(static_cast<int>(kDc09ZoneRange.low), static_cast<int>(kDc09ZoneRange.high), true))
      ->capture_default_str()
      ->needs(dc09);
  app.add_option(
         "--dc09-key", d.key_file,
         "encrypt with the AES key in FILE: 32, 48 or 64 hex digits, or text: and 16, 24 or 32 characters")
      ->type_name("FILE")
      ->needs(dc09);
  app.add_option(
         "--dc09-null", d.null_seconds,
         "supervise the line with a NULL message every S seconds when nothing else went (default 0: off)")
      ->type_name("S")
      ->check(Between(static_cast<int>(kDc09NullRange.low), static_cast<int>(kDc09NullRange.high), true))
      ->capture_default_str()
      ->needs(dc09);
  app.add_option("--dc09-code", d.codes,
                 "this site's own code for a report, REPORT=SIA/CID, as alarm=BA/E131; may be repeated")
      ->type_name("REPORT=SIA/CID")
      ->needs(dc09);
}

std::optional<int> FinishDc09(RecorderOptions* o) {
  if (!o->dc09.url.empty() && !Dc09BuiltIn())
    return UsageError("--dc09", "this build of the recorder cannot report to a centre (no OpenSSL)");
  std::string option, error;
  if (!FinishDc09Options(&o->dc09, &option, &error)) return UsageError(option, error);
  return std::nullopt;
}

// Parses; an exit code when the program must end here (help, version, bad usage).
std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
  // Unknown words are collected, not thrown, so they are named before any
  // other complaint (a missing --port) that they may have caused.
  app.allow_extras();
  const auto unknown = [&app]() -> std::optional<int> {
    const std::vector<std::string> extras = app.remaining();
    if (extras.empty()) return std::nullopt;
    const std::string& first = extras.front();
    return UsageError(first,
                      first.rfind('-', 0) == 0 ? "no such option" : "unexpected word: options begin with --");
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ArgumentMismatch& e) {
    if (const auto code = unknown()) return code;
    // "--port: At Most 1 required but received 2": an option given twice.
    const std::string what = e.what();
    const std::size_t colon = what.find(": At Most ");
    if (colon != std::string::npos) return UsageError(what.substr(0, colon), "given more than once");
    Complain(std::string("tarvin9-recorder: ") + e.what() + " (see --help)");
    return 2;
  } catch (const CLI::ParseError& e) {
    if (const auto code = unknown()) return code;
    Complain(std::string("tarvin9-recorder: ") + e.what() + " (see --help)");
    return 2;
  }
  return unknown();
}

// The settings file: the options, one a line, as CLI11 reads them. The
// Windows service reads its options from it rather than from its command
// line: sc.exe's binPath then stays one word, and the settings are changed
// without registering the service again.
void AddSettingsOption(CLI::App& app, bool service) {
  // A service with no settings would record nothing: their file must be there.
  app.set_config("--settings", service ? kServiceSettingsFile : "",
                 "read options from FILE, one a line, named as here without the dashes: port=COM3, "
                 "site=\"North gate\", ha-discovery=true",
                 service)
      ->type_name("FILE")
      ->configurable(false);
}

// The settings file named on the command line, or the service's own.
std::string SettingsPath(int argc, const char* const* argv, bool service) {
  std::string path = service ? kServiceSettingsFile : "";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--settings" && i + 1 < argc) path = argv[++i];
    if (word.rfind("--settings=", 0) == 0) path = word.substr(11);
  }
  return path;
}

// CLI11 reads a settings file leniently: an unknown key is dropped, and a
// line it cannot read becomes a flag nobody asked for. A service started on
// such a file would run without what its administrator meant, so each line
// is read on its own here and the first that sets no option is refused with
// its number. Values are left to the parse that follows, which names them.
std::optional<int> CheckSettingsFile(const CLI::App& app, const std::string& path, bool port_given) {
  std::ifstream in(std::filesystem::u8path(path));
  if (!in) return UsageError("--settings", path + " cannot be read");
  const CLI::ConfigINI format;
  bool port_set = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = path + " line " + std::to_string(number);
    std::istringstream one(line);
    std::vector<CLI::ConfigItem> items;
    try {
      items = format.from_config(one);
    } catch (const CLI::ParseError& e) {
      return UsageError(where, e.what());
    }
    for (const CLI::ConfigItem& item : items) {
      if (!item.parents.empty() || item.name == "++" || item.name == "--")
        return UsageError(where, "sections are not used: one option a line, as port=COM3");
      const CLI::Option* option = app.get_option_no_throw("--" + item.name);
      if (option == nullptr || item.name == "settings" || item.name == "service" || item.name == "help" ||
          item.name == "version")
        return UsageError(where, "\"" + line + "\" sets no option: one a line, as port=COM3");
      port_set = port_set || item.name == "port";
    }
  }
  if (!port_set && !port_given) return UsageError(path, "no port=... line: which port to record is missing");
  return std::nullopt;
}

#ifdef _WIN32
void AddServiceFlag(CLI::App& app, RecorderOptions* o) {
  app.add_flag("--service", o->service,
               "run as the Windows service tarvin9-recorder, started by the service manager (see below)")
      ->configurable(false);
}

std::string ServiceHelp() {
  return "\n\nAs a Windows service: write the options into %ProgramData%\\Tarvin-9\\recorder.ini, one a "
         "line\n"
         "(port=COM3, site=..., sensor=..., mqtt=mqtt://user:password@host: the file readable by\n"
         "administrators only when it holds a password); the journal and the oscillograms go into that\n"
         "folder. Then, as an administrator:\n"
         "  sc create tarvin9-recorder start= auto binPath= \"\\\"C:\\Program Files\\Tarvin-9\\bin\\"
         "tarvin9-recorder.exe\\\" --service\"\n"
         "  sc failure tarvin9-recorder reset= 86400 actions= restart/5000/restart/5000/restart/60000\n"
         "  sc start tarvin9-recorder\n"
         "A crash restarts it; settings it refuses stop it, named with their line in the journal there\n"
         "(settings_refused) and in the Application event log.\n"
         "`sc stop tarvin9-recorder` stops it as a signal does, with `stop` journalled; `sc delete\n"
         "tarvin9-recorder` unregisters it and leaves the journal and the oscillograms.";
}
#else
std::string ServiceHelp() { return {}; }
void AddServiceFlag(CLI::App&, RecorderOptions*) {}
#endif

// The run's own options, in the order --help lists them: the port, what is
// kept and where, and for how long. --no-save-on-alarm and --duration land in
// `no_save_on_alarm` and `duration`; the latter's option is returned, to tell
// whether it was given.
CLI::Option* AddRunOptions(CLI::App& app, RecorderOptions* o, bool* no_save_on_alarm, double* duration) {
  app.add_option("--port", o->port,
                 "COMn: the port the window opens as port n (the entry COMn in the current folder, else "
                 "/dev/ttyS(n-1); on Windows the port COMn); anything else is a device path such as "
                 "/dev/ttyUSB0 or /dev/serial/by-id/...")
      ->required();
  app.add_option("--folder", o->folder, "where oscillograms go; made when missing")->capture_default_str();
  app.add_option("--journal", o->journal, "the event journal, JSON Lines, appended to")
      ->capture_default_str();
  app.add_option("--window", o->window, "samples in an oscillogram")
      ->check(Between(kWindowMin, kWindowMax, true))
      ->capture_default_str();
  app.add_option("--save-level", o->save_level, "threshold level above which an oscillogram is saved")
      ->check(Between(kSaveLevelMin, kSaveLevelMax))
      ->capture_default_str();
  app.add_flag("--no-save-on-alarm", *no_save_on_alarm, "do not save an oscillogram when an alarm begins");
  app.add_option(
      "--record-line", o->record_line,
      "record every byte each way with its time in FILE (text; tarvin_sim --replay plays it back)");
  auto* duration_option =
      app.add_option("--duration", *duration, "stop by itself after S seconds")->check(AboveZero());
  app.add_option("--summary-every", o->summary_every,
                 "journal a summary of the chart samples (each signal's minimum, maximum and mean, the "
                 "margin to the threshold) every S seconds")
      ->type_name("S")
      ->check(Between(10, 3600))
      ->capture_default_str();
  app.add_option("--control", o->control,
                 "read commands from the named pipe FIFO (made when missing), one a line: "
                 "\"walk-test start [NOTE]\" begins a walk test, in which every alarm is a detection; "
                 "\"walk-test end [PASSES]\" ends it with the passes made (default: the detections). "
                 "Linux only")
      ->type_name("FIFO");
  app.add_option("--walk-test-limit", o->walk_test_limit,
                 "a walk test not ended by then ends by itself after MIN minutes")
      ->type_name("MIN")
      ->check(Between(1, 1440, true))
      ->capture_default_str();
  return duration_option;
}

// Why `path` cannot be made because of the folders above it (the nearest
// one there is a file), in the system's words; empty when nothing stands in
// the way. `all`: the missing folders are made too, as --folder's are.
std::string BlockedPlace(const std::string& path, bool all) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path above = fs::u8path(path).parent_path();
  if (all)
    while (!above.empty() && !fs::exists(above, error) && above != above.parent_path())
      above = above.parent_path();
  if (above.empty() || fs::is_directory(above, error)) return std::string();
  return std::strerror(fs::exists(above, error) ? ENOTDIR : ENOENT);
}

// What the parse cannot see: a port named, the files appended to regular
// files, and the journal, the recording, the folder and the control pipe
// places where they can be made. All of it before anything is made: a start
// refused here leaves nothing behind.
std::optional<int> CheckPlaces(const RecorderOptions& o) {
  if (o.port.empty()) {
    return UsageError("--port", "must name a port or a device");
  }
  // Appended to, never replaced; still, a device or a pipe in their place is
  // a slip of the hand, and its writes would go nowhere anyone reads.
  for (const auto& [option, path] :
       {std::pair<const char*, const std::string&>{"--journal", o.journal},
        std::pair<const char*, const std::string&>{"--record-line", o.record_line}}) {
    if (!path.empty() && NotARegularFileUtf8(path))
      return UsageError(option, path + " is not a regular file");
    if (const std::string blocked = path.empty() ? "" : BlockedPlace(path, false); !blocked.empty())
      return UsageError(option, "cannot open " + path + ": " + blocked);
  }
  std::error_code error;
  const auto folder = std::filesystem::u8path(o.folder);
  std::string blocked = BlockedPlace((folder / ".").u8string(), true);
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
    blocked = "a file of that name is there";
  if (!blocked.empty()) return UsageError("--folder", "cannot make the folder " + o.folder + ": " + blocked);
#ifdef _WIN32
  if (!o.control.empty())
    return UsageError("--control", "there are no named pipes on Windows: walk tests are made in the window");
#else
  // Checked before anything is made; the pipe itself is made once the port opened.
  const auto control = std::filesystem::symlink_status(o.control, error);
  if (!o.control.empty() && std::filesystem::exists(control) && !std::filesystem::is_fifo(control))
    return UsageError("--control", o.control + " is there and is not a named pipe");
  if (const std::string blocked = o.control.empty() ? "" : BlockedPlace(o.control, false); !blocked.empty())
    return UsageError("--control", o.control + ": cannot make the pipe: " + blocked);
#endif
  return std::nullopt;
}

// --save-settings: the options as --settings reads them, the file kept from
// other users when the broker's address holds a password. 0 once written.
int SaveSettings(const CLI::App& app, const RecorderOptions& o) {
  BrokerAddress given;
  std::string reason;
  const bool secret =
      !o.mqtt.url.empty() && ParseBrokerUrl(o.mqtt.url, &given, &reason) && given.has_password;
  if (!WriteSettingsFile(o.save_settings, "# tarvin9-recorder --settings\n" + app.config_to_str(false, false),
                         secret, &reason))
    return UsageError("--save-settings", o.save_settings + ": " + reason);
  return 0;
}

}  // namespace

std::optional<int> ParseRecorderOptions(int argc, const char* const* argv, RecorderOptions* o,
                                        const Complaint& complain) {
  g_complain = &complain;
  struct Reset {
    ~Reset() { g_complain = nullptr; }
  } reset;
  CLI::App app{
      "tarvin9-recorder: records what a Тарвин-9 sensor does while nobody watches. It keeps the link\n"
      "as the window does, starts chart transmission, writes an event journal (JSON Lines) and saves\n"
      "the oscillogram of every alarm and threshold rise.",
      "tarvin9-recorder"};
  app.set_version_flag("--version", std::string("tarvin9-recorder ") + kRecorderVersion);
  bool no_save_on_alarm = false;
  double duration = 0;
  const CLI::Option* duration_option = AddRunOptions(app, o, &no_save_on_alarm, &duration);
  AddMqttOptions(app, o);
  AddDc09Options(app, o);
  bool service = false, port_given = false;
  for (int i = 1; i < argc; ++i) {
#ifdef _WIN32
    service = service || std::string(argv[i]) == "--service";
#endif
    port_given = port_given || std::string(argv[i]).rfind("--port", 0) == 0;
  }
  AddServiceFlag(app, o);
  AddSettingsOption(app, service);
  app.add_option("--save-settings", o->save_settings,
                 "check the other options as a start would, write them into FILE as --settings reads them, "
                 "and end; when the broker's address holds a password, only administrators and the service "
                 "(on Linux the owner) may read FILE")
      ->type_name("FILE")
      ->configurable(false);
  app.footer(
      "Exit codes: 0 stopped (signal or --duration), 2 bad usage, 3 the sensor runs a firmware other than " +
      std::to_string(kRequiredMajor) + "." + std::to_string(kRequiredMinor) +
      ", 4 the port could not be opened at start." + ServiceHelp());
  const std::string settings = SettingsPath(argc, argv, service);
  if (!settings.empty())
    if (const auto code = CheckSettingsFile(app, settings, port_given)) return code;
  if (const auto code = Parse(app, argc, argv)) return code;
  o->save_on_alarm = !no_save_on_alarm;
  if (duration_option->count() > 0) o->duration = duration;
  if (const auto code = CheckPlaces(*o)) return code;
  if (const auto code = FinishMqttOptions(o)) return code;
  if (const auto code = FinishDc09(o)) return code;
  if (o->save_settings.empty()) return std::nullopt;
  return SaveSettings(app, *o);
}

}  // namespace tarvin
