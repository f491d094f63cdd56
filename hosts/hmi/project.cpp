// The project file and the language files are JSON (with comments); this is
// the one place that reads JSON, and it turns every mistake into the file,
// the line and what was expected there.
#include "hosts/hmi/project.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace morvantis::hmi {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Thrown by the helpers below with the finished message as its text; loadProject() and
// loadLanguage() catch it and hand that text to their callers, so it does not leave this file.
struct Mistake {
  std::string text;
};

class Document {
 public:
  Document(std::string file, std::string text) : file_(std::move(file)), text_(std::move(text)) {}

  const std::string& file() const { return file_; }

  // A syntax error is reported with line and column; the checks made after parsing go through
  // fail() and give the line alone.
  json parse() const {
    try {
      return json::parse(text_, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
      auto [line, column] = position(e.byte == 0 ? 0 : e.byte - 1);
      std::string why = e.what();
      // nlohmann's text repeats the byte position; keep its reason only.
      if (auto p = why.find(": syntax error"); p != std::string::npos) why = why.substr(p + 2);
      throw Mistake{file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + why};
    }
  }

  // A mistake at the n-th occurrence of "key" in the text (the first line
  // when the key is not written there).
  [[noreturn]] void fail(const std::string& key, std::size_t occurrence,
                         const std::string& expected) const {
    std::size_t at = 0, pos = std::string::npos;
    std::string quoted = "\"" + key + "\"";
    for (std::size_t n = 0; n <= occurrence; ++n) {
      pos = text_.find(quoted, at);
      if (pos == std::string::npos) break;
      at = pos + quoted.size();
    }
    int line = pos == std::string::npos ? 1 : position(pos).first;
    throw Mistake{file_ + ":" + std::to_string(line) + ": " + expected};
  }

 private:
  // Walks the text from its start for each call, which is cheap enough because it runs just once,
  // when a mistake is reported. Columns count bytes, and an offset past the end stops at the end.
  std::pair<int, int> position(std::size_t byte) const {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return {line, column};
  }

  std::string file_;
  std::string text_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Mistake{path + ":1: the file cannot be read"};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Paths in a project are relative to the project file, not to the working directory: "../x" in
// "/a/b/p.json" becomes "/a/x". The path is tidied as text alone, without looking at the disk.
std::string besides(const std::string& file, const std::string& relative) {
  fs::path p(relative);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(file).parent_path() / p).lexically_normal().string();
}

// A missing key gives the fallback, which is not checked against the range. A key that is there
// must hold an integer from lo to hi, both included; 1.0 and null are refused rather than replaced
// by the fallback.
int integer(const Document& d, const json& j, const char* key, int lo, int hi, int fallback,
            std::size_t occurrence = 0) {
  if (!j.contains(key)) return fallback;
  const json& v = j[key];
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
    d.fail(key, occurrence,
           std::string("\"") + key + "\": a whole number from " + std::to_string(lo) + " to " +
               std::to_string(hi) + " expected");
  return v.get<int>();
}

// Missing, not a text and empty are all the same mistake here, so for an optional key the caller
// has to test contains() first, as read() does for "module" and "language".
std::string text(const Document& d, const json& j, const char* key, std::size_t occurrence = 0) {
  if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty())
    d.fail(key, occurrence, std::string("\"") + key + "\": a text expected");
  return j[key].get<std::string>();
}

Value value(const Document& d, const std::string& key, const json& v) {
  if (v.is_boolean()) return Value::boolean(v.get<bool>());
  // Integers must be tested before numbers, since is_number() is true for both: 3 becomes a whole
  // value, 3.0 a floating one.
  if (v.is_number_integer()) return Value::whole(v.get<std::int64_t>());
  if (v.is_number()) return Value::number(v.get<double>());
  if (v.is_string()) return Value(v.get<std::string>());
  if (v.is_array()) {
    std::vector<double> elements;
    for (const auto& e : v) {
      if (!e.is_number()) d.fail(key, 0, "\"" + key + "\": an array of numbers expected");
      elements.push_back(e.get<double>());
    }
    return Value::array(std::move(elements));
  }
  d.fail(key, 0, "\"" + key + "\": a number, a text, true, false or an array expected");
}

// Checks in the order below and stops at the first mistake, so one load reports one mistake. Later
// steps rely on earlier ones: the machine number needs the list of machines, the chosen language
// the list of languages.
Project read(const std::string& path) {
  Document d(path, readFile(path));
  json j = d.parse();
  if (!j.is_object()) d.fail("", 0, "an object { ... } expected");

  Project p;
  p.file = path;
  p.tree = besides(path, text(d, j, "tree"));
  if (!fs::is_directory(p.tree))
    d.fail("tree", 0, "\"tree\": the folder " + p.tree + " does not exist");
  // The limits are those of a 16-bit signed integer, so the cast loses nothing.
  p.permission = static_cast<std::int16_t>(integer(d, j, "permission", -32768, 32767, 1));
  if (j.contains("module")) p.module = besides(path, text(d, j, "module"));

  p.screenWidth = integer(d, j, "screen_width", 0, 32767, 1280);
  p.passwordLevel = integer(d, j, "password_level", 0, 5, 0);

  if (!j.contains("machines") || !j["machines"].is_array() || j["machines"].empty())
    d.fail("machines", 0, "\"machines\": a list of machines expected");
  // Counts machines from 0 and doubles as the occurrence for fail(). A designation is required in
  // each machine, so a mistake in the third machine (n = 2) is looked up at the third
  // "designation" in the text.
  std::size_t n = 0;
  for (const auto& m : j["machines"]) {
    if (!m.is_object()) d.fail("machines", 0, "\"machines\": every machine is an object { ... }");
    SimulatedMachine sm;
    sm.designation = text(d, m, "designation", n);
    for (char c : sm.designation)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        d.fail("designation", n, "\"designation\": letters, digits and _ only");
    sm.cams = integer(d, m, "cams", 0, 40, 8, n);
    if (m.contains("extended_cams")) {
      if (!m["extended_cams"].is_boolean())
        d.fail("extended_cams", 0, "\"extended_cams\": true or false expected");
      sm.extendedCams = m["extended_cams"].get<bool>();
    }
    if (m.contains("set_values")) {
      const json& s = m["set_values"];
      if (!s.is_array() || s.size() != 6)
        d.fail("set_values", 0, "\"set_values\": six whole numbers expected");
      for (std::size_t k = 0; k < 6; ++k) {
        if (!s[k].is_number_integer() || s[k].get<int>() < 0 || s[k].get<int>() > 255)
          d.fail("set_values", 0, "\"set_values\": six whole numbers from 0 to 255 expected");
        sm.setValues[k] = s[k].get<int>();
      }
    }
    p.machines.push_back(sm);
    ++n;
  }
  // Counts from 1 and can be read only after the loop, because its upper limit is the number of
  // machines: with three of them, 3 is accepted and 4 is a mistake. The list is not empty here, so
  // the default of 1 fits.
  p.machine = integer(d, j, "machine", 1, static_cast<int>(p.machines.size()), 1);

  if (!j.contains("languages") || !j["languages"].is_object() || j["languages"].empty())
    d.fail("languages", 0, "\"languages\": an object of language codes and files expected");
  // The JSON library keeps an object's keys sorted, so the languages come in the order of their
  // codes, not as written. With "en" before "de" in the file, "de" is first and becomes the
  // default below.
  for (const auto& [code, file] : j["languages"].items()) {
    if (!file.is_string()) d.fail(code, 0, "\"" + code + "\": the language file's name expected");
    std::string full = besides(path, file.get<std::string>());
    if (!fs::exists(full))
      d.fail(code, 0, "\"" + code + "\": the file " + full + " does not exist");
    p.languages.push_back({code, full});
  }
  p.language = j.contains("language") ? text(d, j, "language") : p.languages.front().code;
  if (!p.findLanguage(p.language))
    d.fail("language", 0, "\"language\": one of the codes under \"languages\" expected");

  if (!j.contains("plc") || !j["plc"].is_object())
    d.fail("plc", 0, "\"plc\": { \"simulated\": { ... } } or { \"channel_file\": ... } expected");
  const json& plc = j["plc"];
  // "simulated" wins when both keys are there, and "channel_file" is then not read. An empty
  // object is enough for the simulation, as its settings have defaults.
  if (plc.contains("simulated")) {
    const json& s = plc["simulated"];
    if (!s.is_object()) d.fail("simulated", 0, "\"simulated\": an object { ... } expected");
    p.simulated = true;
    p.pace = std::chrono::milliseconds(integer(d, s, "pace_ms", 0, 60000, 200));
    p.linkDropEvery = integer(d, s, "link_drop_every", 0, 100000, 40);
  } else if (plc.contains("channel_file")) {
    p.simulated = false;
    p.channelFile = besides(path, text(d, plc, "channel_file"));
  } else {
    d.fail("plc", 0, "\"plc\": \"simulated\" or \"channel_file\" expected");
  }

  if (j.contains("variables")) {
    if (!j["variables"].is_object())
      d.fail("variables", 0, "\"variables\": an object of names and values expected");
    // These too arrive sorted by name, not in the order of the file.
    for (const auto& [name, v] : j["variables"].items())
      p.variables.emplace_back(name, value(d, name, v));
  }
  return p;
}

}  // namespace

// Returns a pointer into the languages list, so it is valid only while that list is unchanged;
// null when the code is not there.
const ProjectLanguage* Project::findLanguage(const std::string& code) const {
  for (const auto& l : languages)
    if (l.code == code) return &l;
  return nullptr;
}

ProjectLoad loadProject(const std::string& path) {
  try {
    return {read(path), {}};
  } catch (const Mistake& m) {
    return {std::nullopt, m.text};
  }
}

// Returns an empty string on success, otherwise the message of the first mistake.
std::string loadLanguage(const ProjectLanguage& language, LanguageTexts& texts) {
  try {
    Document d(language.file, readFile(language.file));
    json j = d.parse();
    if (!j.is_object() || !j.contains("texts") || !j["texts"].is_object())
      d.fail("texts", 0, "\"texts\": an object of text keys and texts expected");
    bool rtl = false;
    if (j.contains("right_to_left")) {
      if (!j["right_to_left"].is_boolean())
        d.fail("right_to_left", 0, "\"right_to_left\": true or false expected");
      rtl = j["right_to_left"].get<bool>();
    }
    // Filled apart from the caller's texts, so a mistake halfway through leaves the texts in use
    // as they were.
    LanguageTexts loaded;
    for (const auto& [key, t] : j["texts"].items()) {
      if (!t.is_string()) d.fail(key, 0, "\"" + key + "\": a text expected");
      loaded.setText(key, t.get<std::string>());
    }
    texts = loaded;
    // Direction and code are set after the assignment, which would otherwise overwrite them.
    texts.rightToLeft = rtl;
    texts.code = language.code;
    return {};
  } catch (const Mistake& m) {
    return m.text;
  }
}

}  // namespace morvantis::hmi
