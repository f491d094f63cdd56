#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plant/database_choice.h"
#include "platform/result.h"
#include "platform/value.h"
#include "project/mqtt_settings.h"
#include "project/web_settings.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "runtime/language.h"
#include "station/events/alarm_rule.h"
#include "station/history/history_bounds.h"
#include "station/trends/trend_sample.h"

namespace morvantis {

// One language of the project: its code and the file with its texts.
struct ProjectLanguage {
  std::string code;
  std::string file;  // full path
};

// The HMI project: installation tree, internal variables and parameters,
// languages and the PLC channel, as one configuration file describes them.
struct Project {
  std::string file;  // the project file itself
  std::string tree;  // installation tree, full path
  std::int16_t permission = 1;
  std::string module;  // the panel module; empty: next to the host
  // "database": {"sqlite": FILE} or {"postgresql": CONNINFO}; none: the
  // tree's preset file.
  std::optional<DatabaseChoice> database;
  // "journal": FILE or {"file": FILE, "required": BOOL}: the audit trail of
  // operator actions; empty file: journal.db in the state folder. Required:
  // no PLC write while the journal cannot record it.
  std::string journalFile;
  bool journalRequired = false;

  // "sign_in": operators sign in from this user store; then the station
  // starts signed out, at "password_level" (default 0).
  struct SignInSettings {
    std::string users;                     // full path; default the state database
    std::chrono::seconds idleLogout{300};  // 0: never
  };
  std::optional<SignInSettings> signIn;

  // "station": {"may_quit": true}: footer key 11 offers to close the station
  // at every level (for maintenance); else only at level 5.
  bool mayQuit = false;
  // "printer": the CUPS printer that prints what the print key saves; empty:
  // the PDF only.
  std::string printer;
  // "alarms": status bits or bytes that are alarms while set, with their
  // texts; "events": {"keep": N} bounds the station's event list.
  std::vector<AlarmRule> alarms;
  std::size_t eventsKept = 10000;
  // "alarm_handling": when alarms are a flood and a rule chatters.
  struct AlarmHandling {
    int floodPer10Min = 10;  // more than 10 in 10 minutes: a flood, as plants count it
    int chatterPerMinute = 2;
    // "horn": new alarms of `priority` or more urgent sound it until silenced:
    // a PLC output (`var`, its `bit`, set while sounding) and/or the station's
    // `sound`; priority 0: no horn.
    struct Horn {
      int priority = 0;
      std::string var;
      std::optional<int> bit;
      bool sound = false;
    } horn;
  };
  AlarmHandling alarmHandling;
  // "history": {"days": N, "megabytes": N, "memory_megabytes": N}: how much
  // of the status bytes' history the station keeps (state database, memory).
  HistoryBounds history;
  // "trends": what is recorded as trends (set values, cams, further tags by
  // name or pattern, with deadband and interval) and how long it is kept.
  TrendSettings trends;
  // "mqtt": the station publishes its machines on the plant's bus.
  std::optional<MqttSettings> mqtt;
  // "web": the station serves a web view of the line.
  std::optional<WebSettings> web;

  int screenWidth = 1280;
  int machine = 1;
  int passwordLevel = 0;
  std::vector<SimulatedMachine> machines;  // designations and cam counts
  std::string language;                    // code of the language in use
  std::vector<ProjectLanguage> languages;

  // PLC channel: the simulated line, or a channel file.
  bool simulated = true;
  std::chrono::milliseconds pace{200};
  int linkDropEvery = 40;
  // Machine outageMachine (1-based; 0: none) loses its link for outageCycles
  // of every outageEvery cycles.
  int outageMachine = 0, outageEvery = 0, outageCycles = 0;
  // Each machine's motor overload is set for faultCycles of every faultEvery.
  int faultEvery = 0, faultCycles = 0;
  std::string channelFile;  // full path

  // Further HMI variables by name, for what the panel may read beyond the
  // standard ones.
  std::vector<std::pair<std::string, Value>> variables;

  const ProjectLanguage* findLanguage(const std::string& code) const;
};

// A project file read as far as it goes: what could be read, and every
// problem of it (unknown keys too), each naming the file, the line, the
// column and what was expected there, in the order the reader meets them.
struct ProjectReading {
  Project project;
  std::vector<Error> problems;
};
ProjectReading readProject(const std::string& path);

// Reads and checks a project file; the first problem refuses it.
Result<Project> loadProject(const std::string& path);

// One key the project reader takes, as docs/project-file.md describes it:
// its place ("plc.simulated.pace_ms", "machines[].cams"), its type, its
// default and its meaning.
struct ProjectKey {
  std::string path, type, fallback, meaning;
};
// Every key of the reader's tables, in the order they are read.
std::vector<ProjectKey> projectKeys();

// Reads a language file: its texts, code and direction.
Result<LanguageTexts> loadLanguage(const ProjectLanguage& language);

}  // namespace morvantis
