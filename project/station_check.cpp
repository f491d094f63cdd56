#include "project/station_check.h"

#include <algorithm>

#include <sys/stat.h>

#include <fstream>

#include "controls/control_texts.h"
#include "files/check/ini_survey.h"
#include "files/check/station_tree_check.h"
#include "files/names/tree_names.h"
#include "panel/key_text.h"
#include "panel/names.h"
#include "project/project.h"
#include "runtime/channels/modbus/tag_map.h"

namespace morvantis {

namespace {

// The panel's name, its folder and file names in the tree.
constexpr const char* kComponent = "Morvantis";
// The caption the input mask gives footer keys 10 and 11 (OK / ESC).
constexpr std::int16_t kInputMaskKeyText = 10000;

struct NeededText {
  std::string key;
  std::string use;
};

// The texts the panel and the controls ask for: headings, the footer's
// captions of the keys each machine's ini section enables, keys 10 and 11
// in both of their uses, and the controls' own.
std::vector<NeededText> neededTexts(const Project& p) {
  std::vector<NeededText> texts = {
      {names::kUeberschrift, "heading"},
      {names::kBeschriftungEingang, "inputs caption"},
      {names::kBeschriftungAusgang, "outputs caption"},
      {names::kBeschriftungMerker, "flags caption"},
      {names::kEingabeVerboten, "message when set values are locked"},
      {std::to_string(kInputMaskKeyText), "footer keys 10 and 11 with the input mask open"},
  };
  std::optional<IniSurvey> ini;
  TreeNames tree(p.tree);
  NameResolution r = tree.resolve(names::iniDatei(kComponent));
  if (r.outcome == NameResolution::Outcome::Found)
    if (auto read = IniSurvey::read(r.path)) ini = std::move(*read);
  for (std::size_t i = 0; i < p.machines.size(); ++i) {
    auto m = static_cast<std::int16_t>(i + 1);
    const std::string& bez = p.machines[i].designation;
    for (std::int16_t key = 1; key <= 11; ++key) {
      bool used =
          key >= 10 || (ini && ini->flag("Machine" + std::to_string(m), "F" + std::to_string(key)));
      if (used)
        texts.push_back({std::to_string(tastenTextNummer(m, static_cast<std::int16_t>(1000 + key))),
                         "footer key " + std::to_string(key) + " of machine " + bez});
    }
  }
  for (const char* k : kControlTexts)
    texts.push_back({std::string(kControlTextPrefix) + k, "companion controls"});
  return texts;
}

// What the project reader cannot tell of a named file: that a certificate
// is a PEM certificate, and that a key or a password is readable by its
// owner only.
void pemProblem(const std::string& file, const char* kind, std::vector<std::string>& problems) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) problems.push_back(file + ": cannot be read");
  // "PRIVATE KEY" also stands for "RSA PRIVATE KEY" and "EC PRIVATE KEY".
  else if (text.find("-----BEGIN ") == std::string::npos ||
           text.find(std::string(kind) + "-----") == std::string::npos)
    problems.push_back(file + ": no PEM " + kind + " in it");
}

void secretProblem(const std::string& file, const char* what, std::vector<std::string>& problems) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return problems.push_back(file + ": cannot be read");
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    problems.push_back(file + ": " + what + " is readable by others than its owner (chmod 600 it)");
}

std::vector<std::string> mqttProblems(const MqttSettings& m) {
  std::vector<std::string> problems;
  if (m.tls()) pemProblem(m.caFile, "CERTIFICATE", problems);
  if (!m.certFile.empty()) {
    pemProblem(m.certFile, "CERTIFICATE", problems);
    secretProblem(m.keyFile, "the station's TLS key", problems);
  }
  if (!m.passwordFile.empty()) secretProblem(m.passwordFile, "the broker's password", problems);
  return problems;
}

std::vector<std::string> webProblems(const WebSettings& w) {
  std::vector<std::string> problems;
  if (!w.tls()) return problems;
  pemProblem(w.certFile, "CERTIFICATE", problems);
  pemProblem(w.keyFile, "PRIVATE KEY", problems);
  secretProblem(w.keyFile, "the web view's TLS key", problems);
  return problems;
}

// An alarm on a variable no PLC has would never fire, unseen.
std::vector<std::string> alarmProblems(const Project& p, const modbus::TagMap* map) {
  std::vector<std::string> problems;
  auto known = [&](const std::string& var) {
    if (map)
      return std::any_of(map->tags.begin(), map->tags.end(),
                         [&](const modbus::TagConfig& t) { return t.var == var; });
    return std::any_of(p.machines.begin(), p.machines.end(), [&](const SimulatedMachine& m) {
      return var.rfind(names::status(m.designation, ""), 0) == 0;
    });
  };
  const std::string where = map ? "the tag map " + map->file : std::string("the simulated line");
  for (std::size_t i = 0; i < p.alarms.size(); ++i) {
    const AlarmRule& a = p.alarms[i];
    const std::string which = p.file + ": alarm " + std::to_string(i + 1) + ": ";
    if (!a.var.empty() && !known(a.var))
      problems.push_back(which + "\"" + a.var + "\" is no variable of " + where);
    if (a.onlyWhile && !a.onlyWhile->var.empty() && !known(a.onlyWhile->var))
      problems.push_back(which + "\"only_while\": \"" + a.onlyWhile->var + "\" is no variable of " +
                         where);
  }
  // The horn's output, written through the channel: it must be one of the PLC's.
  const auto& horn = p.alarmHandling.horn;
  if (!horn.var.empty() && !known(horn.var))
    problems.push_back(p.file + ": \"alarm_handling\": \"horn\": \"" + horn.var +
                       "\" is no variable of " + where);
  return problems;
}

}  // namespace

std::vector<std::string> checkStation(const std::string& projectPath) {
  std::vector<std::string> problems;
  ProjectReading read = readProject(projectPath);
  // In the order they are written, as one goes through the file to mend them.
  std::stable_sort(read.problems.begin(), read.problems.end(), [](const Error& x, const Error& y) {
    return std::pair(x.line, x.column) < std::pair(y.line, y.column);
  });
  for (const Error& e : read.problems) problems.push_back(e.text());
  const Project& p = read.project;
  // A project that names no tree it has, or no machine, leaves nothing to check beyond it.
  if (p.tree.empty() || p.machines.empty()) return problems;

  if (p.mqtt)
    for (std::string& problem : mqttProblems(*p.mqtt)) problems.push_back(std::move(problem));
  if (p.web)
    for (std::string& problem : webProblems(*p.web)) problems.push_back(std::move(problem));

  if (p.simulated) {
    for (std::string& problem : alarmProblems(p, nullptr)) problems.push_back(std::move(problem));
  } else if (!p.channelFile.empty()) {
    if (auto map = modbus::readTagMap(p.channelFile); !map)
      problems.push_back(map.error().text());
    else
      for (std::string& problem : alarmProblems(p, &*map)) problems.push_back(std::move(problem));
  }

  const std::vector<NeededText> needed = neededTexts(p);
  for (const ProjectLanguage& language : p.languages) {
    auto texts = loadLanguage(language);
    if (!texts) {
      problems.push_back(texts.error().text());
      continue;
    }
    for (const NeededText& t : needed)
      if (!texts->has(t.key))
        problems.push_back(language.file + ": no text \"" + t.key + "\" (" + t.use + ")");
  }

  std::vector<StationMachine> machines;
  for (std::size_t i = 0; i < p.machines.size(); ++i)
    machines.push_back({static_cast<int>(i + 1), p.machines[i].designation});
  for (std::string& problem :
       stationTreeProblems(p.tree, kComponent, machines, std::to_string(p.screenWidth)))
    problems.push_back(std::move(problem));
  return problems;
}

}  // namespace morvantis
