// The project file and the language files are JSON (with comments), read
// by the one positioned reader; this turns every mistake into the file, the
// line and what was expected there.
#include "project/project.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "runtime/json/positioned_json.h"
#include "station/state_folder.h"

namespace morvantis {

namespace fs = std::filesystem;

namespace {

// Keeps a message readable when the key is very long: 61 characters and three dots make the 64
// that are allowed. The cut counts bytes.
std::string shortened(const std::string& key) {
  return key.size() <= 64 ? key : key.substr(0, 61) + "...";
}

// A mistake on the line where `v` (or its key) is written.
Error mistake(const PositionedJson& d, const JsonValue& v, std::string expected) {
  return d.error(v.keyAt(), std::move(expected));
}

// Edits (insert, delete, replace a character) that turn `a` into `b`.
std::size_t distance(const std::string& a, const std::string& b) {
  // One row of the edit table is enough. After round i, row[j] is the cost of turning the first i
  // characters of `a` into the first j of `b`; before the first round that is j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, which the loop overwrites before the next column needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // The cheapest of deleting from `a`, inserting from `b`, or replacing, which costs nothing
      // when the characters agree. Two swapped letters count as two replacements: "gruop" is 2
      // away from "group".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A misspelt key would otherwise be ignored and its setting silently lost.
// With `collect`, an unknown key is noted there and the reading goes on.
Result<void> knownKeys(const PositionedJson& d, const JsonValue& object,
                       const std::vector<const char*>& known,
                       std::vector<Error>* collect = nullptr) {
  for (const JsonValue& member : object.items()) {
    // A null `nearest` after the inner loop means that the key is known. An exact match therefore
    // resets it, even when an earlier candidate had already been noted as close.
    const char* nearest = nullptr;
    std::size_t best = 0;
    for (const char* k : known) {
      if (member.key() == k) {
        nearest = nullptr;
        best = 0;
        break;
      }
      // Long keys cost no more than a short one: an unknown key is a mistake anyway.
      std::size_t far = distance(member.key().substr(0, 64), k);
      // Strictly smaller, so on a tie the candidate that stands first in `known` is suggested.
      if (!nearest || far < best) {
        nearest = k;
        best = far;
      }
    }
    if (!nearest) continue;
    Error unknown = mistake(d, member,
                            "unknown key " + jsonQuoted(shortened(member.key())) +
                                "; did you mean \"" + nearest + "\"?");
    // Without a list to collect in, the first unknown key ends the check and is the result. With
    // one, the result is success and the caller has to look into the list.
    if (!collect) return unknown;
    collect->push_back(std::move(unknown));
  }
  return {};
}

// Paths are taken relative to the folder of the project file, not to the working directory:
// "../texts/de.json" named in /srv/line/project.json becomes /srv/texts/de.json. The tidying works
// on the text alone, so the path need not exist and symbolic links are not followed.
std::string besides(const std::string& file, const std::string& relative) {
  fs::path p(relative);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(file).parent_path() / p).lexically_normal().string();
}

// Whether `path` is there (a folder when `folder`), or what is wrong with it.
Result<void> existing(const PositionedJson& d, const JsonValue& v, const std::string& key,
                      const std::string& path, bool folder) {
  // The overload with an error code reports through `ec` where the other one would throw.
  std::error_code ec;
  fs::file_status s = fs::status(path, ec);
  std::string what = folder ? "the folder " : "the file ";
  // A path that is simply not there falls through to the plain message below. Other failures, such
  // as a name too long for the file system, are told with the system's reason and the length of
  // the name instead of the name itself.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return mistake(d, v,
                   "\"" + key + "\": " + what + "name (" + std::to_string(path.size()) +
                       " characters) cannot be looked up: " + ec.message() + "; " +
                       (folder ? "an existing folder" : "an existing file") + " expected");
  // When a folder is wanted, a file of that name counts as missing.
  if (!fs::exists(s) || (folder && !fs::is_directory(s)))
    return mistake(d, v, "\"" + key + "\": " + what + path + " does not exist");
  return {};
}

// Where the reading is: the document, the project file, what is read so
// far, and every problem found on the way.
struct Reading {
  // Both references are borrowed: the document and the path must outlive the reading, as they do
  // in readProject.
  const PositionedJson& d;
  const std::string& path;
  // Rows with nested objects or lists add to this directly, so a row can return success although
  // problems were noted beneath it.
  std::vector<Error> problems;
};

// One key of an object of the project file: how it is read into a `T` and
// how the docs describe it. The rows of an object are read in their order,
// so a key may rely on the rows above it (the machine on the machines).
template <typename T>
struct KeyRow {
  const char* key;
  const char* type;      // for the docs
  const char* fallback;  // for the docs: the default, or "required"
  const char* meaning;   // for the docs
  Result<void> (*read)(Reading&, const JsonValue&, T&);
  // Required: what the message says is expected when the key is missing.
  const char* missing = nullptr;
  // The keys of an object or of the objects of a list under this key, for the docs.
  void (*inner)(const std::string& prefix, std::vector<ProjectKey>&) = nullptr;
};

// The functions in the rows are lambdas without captures, turned into plain function pointers by
// the unary plus. What they need must therefore come through the Reading and the target object.
template <typename T>
using KeyTable = std::vector<KeyRow<T>>;

// Flattens the nested tables depth first, a key before the keys inside it. The inner function
// appends "." for an object and "[]." for a list of objects, which gives names such as
// "trends.tags[].low".
template <typename T>
void describe(const KeyTable<T>& table, const std::string& prefix, std::vector<ProjectKey>& out) {
  for (const KeyRow<T>& row : table) {
    out.push_back({prefix + row.key, row.type, row.fallback, row.meaning});
    if (row.inner) row.inner(prefix + row.key, out);
  }
}

// The object's keys through `table`; every problem is noted and the reading
// goes on. Returns how many of its keys are unknown.
template <typename T>
std::size_t readObject(Reading& r, const JsonValue& object, const KeyTable<T>& table, T& into) {
  // The names come from the same rows that do the reading, so a new row is accepted by the
  // spelling check without a second list to maintain.
  std::vector<const char*> known;
  for (const KeyRow<T>& row : table) known.push_back(row.key);
  // The problems may already hold those of other objects. Taking the size before and after the
  // check counts just the unknown keys of this one.
  const std::size_t before = r.problems.size();
  if (auto checked = knownKeys(r.d, object, known, &r.problems); !checked)
    r.problems.push_back(checked.error());
  const std::size_t unknown = r.problems.size() - before;
  // The walk follows the table, not the order in the file, so "machine" may stand above "machines"
  // in the project and is still read after it.
  for (const KeyRow<T>& row : table) {
    const JsonValue* v = object.find(row.key);
    // An absent key is a problem only when its row has a `missing` text. Otherwise `into` keeps
    // the value the caller put there, which is how defaults work.
    if (!v) {
      if (row.missing)
        r.problems.push_back(
            mistake(r.d, object, std::string("\"") + row.key + "\": " + row.missing));
      continue;
    }
    // A failing row costs one problem and the next row is still read, so one pass over the file
    // finds as much as it can.
    if (auto done = row.read(r, *v, into); !done) r.problems.push_back(done.error());
  }
  return unknown;
}

// Both ends are included. The range is tested on the reader's own integer, before the cast, so the
// cast to int cannot change the value.
Result<int> whole(const Reading& r, const JsonValue& v, int lo, int hi) {
  if (!v.isInteger() || v.integer() < lo || v.integer() > hi)
    return mistake(r.d, v,
                   "\"" + v.key() + "\": a whole number from " + std::to_string(lo) + " to " +
                       std::to_string(hi) + " expected");
  return static_cast<int>(v.integer());
}

// An empty text is refused like a wrong type. To get the default of an optional key, the key has
// to be left out, not set to "".
Result<std::string> text(const Reading& r, const JsonValue& v) {
  if (!v.isString() || v.string().empty())
    return mistake(r.d, v, "\"" + v.key() + "\": a text expected");
  return v.string();
}

// Only the JSON literals count; 0, 1 or a quoted "true" is a mistake.
Result<bool> yesNo(const Reading& r, const JsonValue& v) {
  if (!v.isBoolean()) return mistake(r.d, v, "\"" + v.key() + "\": true or false expected");
  return v.boolean();
}

// The codes under "languages", also of those whose file is missing: a
// missing file is one problem, not one more for each use of its code.
std::vector<std::string> languageCodes(const Reading& r) {
  std::vector<std::string> codes;
  // Looks into the document itself and not into the project read so far, so the answer does not
  // depend on which rows have run. It is empty when "languages" is absent or is no object.
  if (const JsonValue* l = r.d.root().find("languages"); l && l->isObject())
    for (const JsonValue& file : l->items()) codes.push_back(file.key());
  return codes;
}

// Turns a JSON value into the runtime's own kinds. A null or an object has no counterpart here and
// ends in the mistake at the bottom.
Result<Value> value(const PositionedJson& d, const JsonValue& v) {
  const std::string& key = v.key();
  if (v.isBoolean()) return Value::boolean(v.boolean());
  // Has to come before the general number, or whole numbers would become Double. A number that
  // fits in 16 bits becomes Integer, a larger one Long: 5 is an Integer, 40000 a Long.
  if (v.isInteger()) return Value::whole(v.integer());
  if (v.isNumber()) return Value::number(v.number());
  if (v.isString()) return Value(v.string());
  if (v.isArray()) {
    std::vector<double> elements;
    for (const JsonValue& e : v.items()) {
      // One element of another type refuses the whole array, and the message points at the array's
      // key, not at the element. An empty array is accepted.
      if (!e.isNumber()) return mistake(d, v, "\"" + key + "\": an array of numbers expected");
      elements.push_back(e.number());
    }
    return Value::array(std::move(elements));
  }
  return mistake(d, v, "\"" + key + "\": a number, a text, true, false or an array expected");
}

// The keys of one machine under "machines".
const KeyTable<SimulatedMachine> kMachineKeys = {
    {"designation", "text: letters, digits, _", "required",
     "the machine type, as the tree's ini file and the preset database name it",
     +[](Reading& r, const JsonValue& v, SimulatedMachine& m) -> Result<void> {
       // MORVANTIS_TRY leaves the lambda with the error before the assignment is made, so a
       // refused value does not touch the target. The other rows rely on this too.
       m.designation = MORVANTIS_TRY(text(r, v));
       for (char c : m.designation)
         if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
           return mistake(r.d, v, "\"designation\": letters, digits and _ only");
       return {};
     },
     "a text expected"},
    {"cams", "whole number 0..40", "8",
     "cams 1..N move in the simulated line; the rest stand still",
     +[](Reading& r, const JsonValue& v, SimulatedMachine& m) -> Result<void> {
       // The upper end agrees with the forty cams that the cam layout is read for in
       // KurvenExtErfassen.
       m.cams = MORVANTIS_TRY(whole(r, v, 0, 40));
       return {};
     }},
    {"extended_cams", "true/false", "false", "the simulated PLC answers the cam layout arrays",
     +[](Reading& r, const JsonValue& v, SimulatedMachine& m) -> Result<void> {
       m.extendedCams = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"set_values", "six whole numbers 0..255", "0 each",
     "the set values the simulated PLC starts with",
     +[](Reading& r, const JsonValue& v, SimulatedMachine& m) -> Result<void> {
       // The exact size is checked first because the loop below indexes six elements without
       // asking again.
       if (!v.isArray() || v.size() != 6)
         return mistake(r.d, v, "\"set_values\": six whole numbers expected");
       for (std::size_t k = 0; k < 6; ++k) {
         const JsonValue& e = v[k];
         // Each value has to fit in one byte. The message speaks for the whole list and stands at
         // its key.
         if (!e.isInteger() || e.integer() < 0 || e.integer() > 255)
           return mistake(r.d, v, "\"set_values\": six whole numbers from 0 to 255 expected");
         m.setValues[k] = static_cast<int>(e.integer());
       }
       return {};
     }},
};

// The bit under "only_while" of an alarm.
const KeyTable<AlarmBit> kAlarmBitKeys = {
    {"var", "text", "required", "the status variable of the condition",
     +[](Reading& r, const JsonValue& v, AlarmBit& b) -> Result<void> {
       b.var = MORVANTIS_TRY(text(r, v));
       return {};
     },
     "a text expected"},
    {"bit", "whole number 0..7", "none: the whole byte", "the bit that holds the condition",
     +[](Reading& r, const JsonValue& v, AlarmBit& b) -> Result<void> {
       // A status variable is one byte, hence bits 0 to 7. When the key is left out this line does
       // not run and the whole byte is the condition.
       b.bit = MORVANTIS_TRY(whole(r, v, 0, 7));
       return {};
     }},
};

// The keys of one alarm under "alarms".
const KeyTable<AlarmRule> kAlarmKeys = {
    {"var", "text", "required", "the status variable, a byte of a machine's status channels",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       a.var = MORVANTIS_TRY(text(r, v));
       return {};
     },
     "a text expected"},
    {"bit", "whole number 0..7", "none: the whole byte",
     "the bit that is the alarm while set; without it the byte while not zero",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       // As for the condition's bit, the field is left untouched without the key, and the alarm
       // then follows the whole byte.
       a.bit = MORVANTIS_TRY(whole(r, v, 0, 7));
       return {};
     }},
    {"text", "object: language code -> text", "required",
     "the alarm's text in the project's languages",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       // An alarm without a single text is refused, since the operator would have nothing to read.
       if (!v.isObject() || v.empty())
         return mistake(r.d, v, "\"text\": an object of language codes and texts expected");
       // The codes as written, including a language whose file is missing; the alarm texts for it
       // are not reported a second time.
       const std::vector<std::string> codes = languageCodes(r);
       for (const JsonValue& t : v.items()) {
         // With no codes at all the check is skipped: "languages" is then missing, empty or
         // malformed, which its own row reports, and every alarm text would add a useless message.
         if (!codes.empty() && std::find(codes.begin(), codes.end(), t.key()) == codes.end()) {
           // Builds the list for the message, with a comma before all but the first code: "de",
           // "en".
           std::string list;
           for (const auto& c : codes) list += (list.empty() ? "\"" : ", \"") + c + "\"";
           return mistake(r.d, t,
                          "\"" + t.key() + "\": a language of the project (" + list + ") expected");
         }
         if (!t.isString() || t.string().empty())
           return mistake(r.d, t, "\"" + t.key() + "\": the alarm's text expected");
         // Texts are kept as pairs in the order they are met. The first bad entry ends the loop,
         // so one alarm yields at most one problem from its texts.
         a.texts.emplace_back(t.key(), t.string());
       }
       return {};
     },
     "an object of language codes and texts expected"},
    {"priority", "whole number 1..4", "3",
     "1 most urgent .. 4 least; a plant aims at about 5 % of its alarms at 1-2, 15 % at 3, 80 % "
     "at 4",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       a.priority = MORVANTIS_TRY(whole(r, v, 1, 4));
       return {};
     }},
    {"on_delay_ms", "whole number 0..3600000", "0",
     "the bit must stay set this long before it is an alarm",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       // The upper limit is one hour in milliseconds, here and for the off delay below.
       a.onDelay = std::chrono::milliseconds(MORVANTIS_TRY(whole(r, v, 0, 3600000)));
       return {};
     }},
    {"off_delay_ms", "whole number 0..3600000", "0",
     "the bit must stay clear this long before the alarm has returned",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       // Read independently of the on delay: either may be given without the other.
       a.offDelay = std::chrono::milliseconds(MORVANTIS_TRY(whole(r, v, 0, 3600000)));
       return {};
     }},
    {"latching", "true/false", "false",
     "once returned the alarm stays latched until an operator resets it",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       a.latching = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"group", "text", "the machine of \"var\"", "the alarm's class or group",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       a.group = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"trip", "true/false", "false",
     "the group is a trip group: its first alarm since it was all normal is marked first-out",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       a.trip = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"only_while", "object", "none: always",
     "the alarm is suppressed by design while this bit is clear (a machine not running)",
     +[](Reading& r, const JsonValue& v, AlarmRule& a) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"only_while\": { \"var\": NAME, \"bit\": 0..7 } expected");
       // Filled apart and attached afterwards, so the alarm gets a condition only when the key is
       // present and is an object.
       AlarmBit b;
       // The result, the number of unknown keys, is of no use here: the problems themselves are
       // already in the Reading.
       readObject(r, v, kAlarmBitKeys, b);
       a.onlyWhile = std::move(b);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       // Called with the prefix "alarms[].only_while", so the documented names become
       // "alarms[].only_while.var" and "alarms[].only_while.bit".
       describe(kAlarmBitKeys, prefix + ".", out);
     }},
};

// The target is the Project itself, because "journal" may also be a plain file name: both forms
// end in the same field.
const KeyTable<Project> kJournalKeys = {
    {"file", "text (a file)", "journal.db in the state folder",
     "the journal's SQLite file, beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // Only the path is formed here. Whether the file exists is not asked, unlike for the files
       // that go through existingFile.
       p.journalFile = besides(r.path, MORVANTIS_TRY(text(r, v)));
       return {};
     }},
    {"required", "true/false", "false", "no PLC write while the journal cannot record it",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.journalRequired = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
};

// "priority" is called required for the docs but has no `missing` text; the row that reads the
// horn tests for it after the whole object has been read.
const KeyTable<Project::AlarmHandling::Horn> kHornKeys = {
    {"priority", "whole number 1..4", "required",
     "alarms of this priority or more urgent sound the horn when they turn active",
     +[](Reading& r, const JsonValue& v, Project::AlarmHandling::Horn& h) -> Result<void> {
       // The range starts at 1, which leaves 0 free to mean that no priority was read.
       h.priority = MORVANTIS_TRY(whole(r, v, 1, 4));
       return {};
     }},
    {"var", "text", "none", "the PLC output set while the horn sounds, written through the channel",
     +[](Reading& r, const JsonValue& v, Project::AlarmHandling::Horn& h) -> Result<void> {
       h.var = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"bit", "whole number 0..15", "none: the whole variable (1 and 0)",
     "the bit of \"var\" that is the horn; the others are kept",
     +[](Reading& r, const JsonValue& v, Project::AlarmHandling::Horn& h) -> Result<void> {
       // Up to 15, not 7 as for the alarms: the horn is an output variable that may be a 16-bit
       // word.
       h.bit = MORVANTIS_TRY(whole(r, v, 0, 15));
       return {};
     }},
    {"sound", "true/false", "false", "the station itself sounds too",
     +[](Reading& r, const JsonValue& v, Project::AlarmHandling::Horn& h) -> Result<void> {
       h.sound = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
};

// These rows write straight into the Project, each into its own field of the alarm handling, so
// one setting can be given without disturbing the others.
const KeyTable<Project> kAlarmHandlingKeys = {
    {"flood_per_10min", "whole number 1..10000", "10",
     "more alarms than this in ten minutes is a flood; it ends at half the rate",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.alarmHandling.floodPer10Min = MORVANTIS_TRY(whole(r, v, 1, 10000));
       return {};
     }},
    {"chatter_per_minute", "whole number 1..1000", "2",
     "an alarm activating more often than this a minute is chattering",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.alarmHandling.chatterPerMinute = MORVANTIS_TRY(whole(r, v, 1, 1000));
       return {};
     }},
    {"horn", "object", "none", "the horn for new alarms, silenced by an operator",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v,
                        "\"horn\": { \"priority\": 1..4, \"var\": NAME, \"sound\": BOOL } "
                        "expected");
       // Collected in a local first: the project gets a horn only after the two checks below have
       // passed.
       Project::AlarmHandling::Horn h;
       readObject(r, v, kHornKeys, h);
       // The range of the key's own row excludes 0, so a 0 here is a priority that was never set,
       // because the key is absent or its value was refused.
       if (h.priority == 0) return mistake(r.d, v, "\"horn\": its \"priority\" (1..4) expected");
       // A horn needs at least one way to be heard. Giving both the variable and the sound is
       // fine.
       if (h.var.empty() && !h.sound)
         return mistake(r.d, v, "\"horn\": a \"var\" to set or \"sound\": true expected");
       // Moving the finished horn in is also what switches the feature on for the project.
       p.alarmHandling.horn = std::move(h);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kHornKeys, prefix + ".", out);
     }},
};

const KeyTable<Project> kEventsKeys = {
    {"keep", "whole number 10..1000000", "10000",
     "entries the event list keeps; the oldest are dropped first and counted",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The lower end of the range is positive, so the cast to an unsigned size is harmless to
       // the value.
       p.eventsKept = static_cast<std::size_t>(MORVANTIS_TRY(whole(r, v, 10, 1000000)));
       return {};
     }},
};

// Both rows set the same field, so with both keys present the lower row would win. The row for
// "database" prevents that by admitting exactly one key.
const KeyTable<Project> kDatabaseKeys = {
    {"sqlite", "text (a file)", "-",
     "an SQLite preset database, beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The path is made absolute or relative to the project's folder, but the database need not
       // exist yet as far as this reading is concerned.
       p.database =
           DatabaseChoice{DatabaseChoice::Kind::Sqlite, besides(r.path, MORVANTIS_TRY(text(r, v)))};
       return {};
     }},
    {"postgresql", "text (a connection string)", "-",
     "the plant database on PostgreSQL, e.g. \"service=NAME\" (docs/plant.md)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The scheme is put in front so that the common URL parser can be used: "service=NAME" is
       // handed over as "postgresql:service=NAME".
       auto choice = DatabaseChoice::fromUrl("postgresql:" + MORVANTIS_TRY(text(r, v)));
       // Only the parser's message is taken over. The position comes from this document, so the
       // error names the project file and the line of the key.
       if (!choice) return mistake(r.d, v, choice.error().message);
       p.database = *choice;
       return {};
     }},
};

const KeyTable<Project> kStationKeys = {
    {"may_quit", "true/false", "false",
     "footer key 11 offers to close the station at every level (else only at level 5)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.mayQuit = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
};

// Read into settings that already name the state database as the user store, so "users" replaces a
// default and does not fill a gap.
const KeyTable<Project::SignInSettings> kSignInKeys = {
    {"users", "text (a file)", "the state database",
     "the user store operators sign in from, beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project::SignInSettings& s) -> Result<void> {
       s.users = besides(r.path, MORVANTIS_TRY(text(r, v)));
       return {};
     }},
    {"idle_logout_s", "whole number 0..86400", "300",
     "seconds without a touch before the operator is signed out; 0: never",
     +[](Reading& r, const JsonValue& v, Project::SignInSettings& s) -> Result<void> {
       // The limit is one day. 0 is inside the range on purpose, since it stands for no automatic
       // sign-out.
       s.idleLogout = std::chrono::seconds(MORVANTIS_TRY(whole(r, v, 0, 86400)));
       return {};
     }},
};

const KeyTable<HistoryBounds> kHistoryKeys = {
    {"days", "whole number 1..366", "7", "how long the status bytes' changes are kept",
     +[](Reading& r, const JsonValue& v, HistoryBounds& h) -> Result<void> {
       // Days are counted as 24 hours each, so 7 becomes 168 hours whatever the local clock does.
       h.age = std::chrono::hours(24) * MORVANTIS_TRY(whole(r, v, 1, 366));
       return {};
     }},
    {"megabytes", "whole number 1..65536", "256", "the history's size in the state database",
     +[](Reading& r, const JsonValue& v, HistoryBounds& h) -> Result<void> {
       // A megabyte is 2 to the power of 20 bytes. The value is widened to 64 bits before the
       // shift: 65536 megabytes are 68,719,476,736 bytes, far beyond a 32-bit int.
       h.fileBytes = std::int64_t{MORVANTIS_TRY(whole(r, v, 1, 65536))} << 20;
       return {};
     }},
    {"memory_megabytes", "whole number 1..4096", "128", "the history's size in memory",
     +[](Reading& r, const JsonValue& v, HistoryBounds& h) -> Result<void> {
       // Widened for the same reason: already 2048 megabytes would not fit in a signed 32-bit int,
       // and 4096 are allowed.
       h.memoryBytes = std::int64_t{MORVANTIS_TRY(whole(r, v, 1, 4096))} << 20;
       return {};
     }},
};

// A number of the project (a scale's end; a deadband, which is not below 0).
Result<double> number(const Reading& r, const JsonValue& v, bool negative = true) {
  // With `negative` false 0 is still accepted, only values below it are refused: a deadband of 0
  // is valid, -0.5 is not.
  if (!v.isNumber() || (!negative && v.number() < 0))
    return mistake(
        r.d, v,
        "\"" + v.key() + "\": " + (negative ? "a number" : "a number of 0 or more") + " expected");
  return v.number();
}

// The keys of one tag under "trends"."tags".
const KeyTable<TrendTagRule> kTrendTagKeys = {
    {"tag", "text: a name, or a pattern with * and ?", "required",
     "the variable (or every variable the pattern matches) recorded",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       t.tag = MORVANTIS_TRY(text(r, v));
       return {};
     },
     "a text expected"},
    {"unit", "text", "none", "the unit its pen shows",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       t.unit = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"deadband", "number >= 0", "the trends' deadband", "a change of at most this is not recorded",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       // Replaces the deadband the rule was given from the trends' own setting before its keys
       // were read.
       t.deadband = MORVANTIS_TRY(number(r, v, false));
       return {};
     }},
    {"interval_ms", "whole number 0..3600000", "the trends' interval",
     "at most one sample per this many milliseconds (the latest of each)",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       t.interval = std::chrono::milliseconds(MORVANTIS_TRY(whole(r, v, 0, 3'600'000)));
       return {};
     }},
    {"low", "number", "from its values", "the low end of its pen's scale",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       // The two ends are stored separately and either may be missing. Their order can be judged
       // only once both are read, which the "tags" row does.
       t.low = MORVANTIS_TRY(number(r, v));
       return {};
     }},
    {"high", "number", "from its values", "the high end of its pen's scale",
     +[](Reading& r, const JsonValue& v, TrendTagRule& t) -> Result<void> {
       t.high = MORVANTIS_TRY(number(r, v));
       return {};
     }},
};

// The order matters here: "deadband" and "interval_ms" have to stay above "tags", since each tag
// starts from the values they leave behind.
const KeyTable<TrendSettings> kTrendKeys = {
    {"set_values", "true/false", "true", "the machines' set values are recorded",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       t.setValues = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"cams", "true/false", "true", "the machines' cam values are recorded",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       t.cams = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"deadband", "number >= 0", "0",
     "a change of at most this is not recorded (every tag's default)",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       // A limit below 0 would have no meaning for the size of a change, hence the false that
       // forbids it.
       t.deadband = MORVANTIS_TRY(number(r, v, false));
       return {};
     }},
    {"interval_ms", "whole number 0..3600000", "0",
     "at most one sample per this many milliseconds (every tag's default)",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       t.interval = std::chrono::milliseconds(MORVANTIS_TRY(whole(r, v, 0, 3'600'000)));
       return {};
     }},
    {"days", "whole number 1..366", "7", "how long the trends' samples are kept",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       // Age and size are two bounds of the same store and are read independently, like those of
       // the history.
       t.bounds.age = std::chrono::hours(24) * MORVANTIS_TRY(whole(r, v, 1, 366));
       return {};
     }},
    {"megabytes", "whole number 1..65536", "512", "the trends' size in the state database",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       // As in the history, 64 bits first and then the shift; the default of 512 megabytes alone
       // is 536,870,912 bytes.
       t.bounds.fileBytes = std::int64_t{MORVANTIS_TRY(whole(r, v, 1, 65536))} << 20;
       return {};
     }},
    {"tags", "list of objects", "none", "further variables recorded, by name or pattern",
     +[](Reading& r, const JsonValue& v, TrendSettings& t) -> Result<void> {
       if (!v.isArray())
         return mistake(r.d, v, "\"tags\": a list [ { \"tag\": NAME, ... }, ... ] expected");
       for (const JsonValue& e : v.items()) {
         // A wrong element is noted and left out, and the remaining tags are still read, so
         // several mistakes in one list show up together.
         if (!e.isObject()) {
           r.problems.push_back(
               mistake(r.d, e, "\"tags\": every tag is an object { \"tag\": NAME, ... }"));
           continue;
         }
         // Read after the trends' own deadband and interval, which are its defaults.
         TrendTagRule rule;
         rule.deadband = t.deadband;
         rule.interval = t.interval;
         readObject(r, e, kTrendTagKeys, rule);
         // Checked only when both ends are given. Equal ends are refused as well, because a scale
         // from 5 to 5 has no height to draw on.
         if (rule.low && rule.high && *rule.low >= *rule.high)
           r.problems.push_back(mistake(r.d, e, "\"low\" below \"high\" expected"));
         // The rule is added even if some of its keys were refused. That does no harm, since the
         // noted problems make loadProject reject the whole project.
         t.tags.push_back(std::move(rule));
       }
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kTrendTagKeys, prefix + "[].", out);
     }},
};

// A simulated PLC's whole-number setting.
template <int Project::*Field, int Lo, int Hi>
Result<void> simulatedNumber(Reading& r, const JsonValue& v, Project& p) {
  // The field and its limits are template arguments because a row can only hold a plain function
  // pointer. Each instantiation is its own function with the bounds built in, and needs no lambda.
  p.*Field = MORVANTIS_TRY(whole(r, v, Lo, Hi));
  return {};
}

// These keys stand in a nested object of the file but fill fields of the Project directly.
const KeyTable<Project> kSimulatedKeys = {
    {"pace_ms", "whole number 0..60000", "200",
     "milliseconds between two cycles of the simulated line; 0: only when told",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // 0 is a valid pace and means that no cycle runs by itself.
       p.pace = std::chrono::milliseconds(MORVANTIS_TRY(whole(r, v, 0, 60000)));
       return {};
     }},
    {"link_drop_every", "whole number 0..100000", "40",
     "every N cycles a status byte is not received for three cycles; 0: never",
     simulatedNumber<&Project::linkDropEvery, 0, 100000>},
    {"outage_machine", "whole number 0..3", "0",
     "the machine that loses its link for a while (1-based); 0: none",
     simulatedNumber<&Project::outageMachine, 0, 3>},
    {"outage_every", "whole number 0..100000", "0", "cycles from one outage to the next",
     simulatedNumber<&Project::outageEvery, 0, 100000>},
    {"outage_cycles", "whole number 0..100000", "0", "cycles an outage lasts",
     simulatedNumber<&Project::outageCycles, 0, 100000>},
    {"fault_every", "whole number 0..100000", "0",
     "a motor overload (bit 4 of input byte 2) every N cycles, the machines in turn; 0: none",
     simulatedNumber<&Project::faultEvery, 0, 100000>},
    {"fault_cycles", "whole number 0..100000", "0", "cycles a motor overload lasts",
     simulatedNumber<&Project::faultCycles, 0, 100000>},
};

const KeyTable<Project> kPlcKeys = {
    {"simulated", "object", "-", "the simulated line, with the settings below",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject()) return mistake(r.d, v, "\"simulated\": an object { ... } expected");
       // Set before the settings are read, so the choice of the simulated line holds even when one
       // of its settings is refused. An empty object is enough to choose it.
       p.simulated = true;
       readObject(r, v, kSimulatedKeys, p);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kSimulatedKeys, prefix + ".", out);
     }},
    {"channel_file", "text (a file)", "-",
     "a channel file (a Modbus tag map), beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The two rows of this table switch the same flag in opposite directions. The "plc" row
       // refuses a project that names both.
       p.simulated = false;
       // Only the path is fixed here; the channel file is neither opened nor looked up by this
       // reading.
       p.channelFile = besides(r.path, MORVANTIS_TRY(text(r, v)));
       return {};
     }},
};

bool loopback(const std::string& host) {
  // Compares the text as written, without any name lookup. An IPv6 address arrives here without
  // its brackets, since hostPort has taken them off, and rfind from position 0 tests just the
  // beginning.
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// A file named in the project: beside it unless absolute, and there.
Result<std::string> existingFile(Reading& r, const JsonValue& v) {
  // The full path is what is both checked and returned, so the caller's field does not depend on
  // the working directory later on.
  std::string f = besides(r.path, MORVANTIS_TRY(text(r, v)));
  // The message carries the key of the value, so one helper serves several keys. Being there is
  // what is tested; the content is not read.
  MORVANTIS_TRY_VOID(existing(r.d, v, v.key(), f, false));
  return f;
}

// "HOST:PORT" ("[ADDRESS]:PORT" for IPv6), the port 1..65535.
Result<std::pair<std::string, int>> hostPort(Reading& r, const JsonValue& v) {
  const std::string written = MORVANTIS_TRY(text(r, v));
  // Built once because two checks end in the same message.
  const std::string form =
      "\"" + v.key() + "\": HOST:PORT expected (port 1 to 65535; [ADDRESS]:PORT for IPv6)";
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:1883"
  // splits into "[::1]" and "1883".
  const auto colon = written.rfind(':');
  // There must be a colon with something on both sides of it. The port is thereby not empty, which
  // the conversion below relies on.
  if (colon == std::string::npos || colon == 0 || colon + 1 == written.size())
    return mistake(r.d, v, form);
  std::string host = written.substr(0, colon);
  // The brackets belong to the notation and not to the address, so "[::1]" is kept as "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string port = written.substr(colon + 1);
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) < 1 || std::stoi(port) > 65535 ||
      host.find_first_of("/ ") != std::string::npos)
    return mistake(r.d, v, form);
  return std::pair(host, std::stoi(port));
}

// An id of the Sparkplug topic namespace.
Result<std::string> topicName(Reading& r, const JsonValue& v) {
  std::string name = MORVANTIS_TRY(text(r, v));
  // In MQTT topics + and # are wildcards and / separates the levels, so a name with one of them
  // would change the shape of the topic.
  if (name.find_first_of("+#/") != std::string::npos)
    return mistake(r.d, v, "\"" + v.key() + "\": a name without +, # or / expected");
  return name;
}

const KeyTable<MqttSettings> kSparkplugKeys = {
    {"group", "text", "required", "the Sparkplug group id",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.group = MORVANTIS_TRY(topicName(r, v));
       return {};
     },
     "a text expected"},
    {"node", "text", "required", "the Sparkplug edge node id of the station",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.node = MORVANTIS_TRY(topicName(r, v));
       return {};
     },
     "a text expected"},
};

const KeyTable<MqttSettings> kTlsKeys = {
    {"ca", "text (a file)", "required", "the CA that signs the broker's certificate (PEM)",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // This path is also the switch for encryption: MqttSettings::tls() is true exactly when it
       // is not empty.
       m.caFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     },
     "a file expected"},
    {"cert", "text (a file)", "none", "the station's own certificate (PEM), with \"key\"",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // The certificate is read here on its own. That it comes together with the key is tested in
       // the "mqtt" row, which sees the whole object.
       m.certFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     }},
    {"key", "text (a file)", "none", "the station's own key (PEM, readable by its owner only)",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.keyFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     }},
};

const KeyTable<MqttSettings> kCommandKeys = {
    {"enabled", "true/false", "false", "set values may be written from the bus (DCMD)",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // The level below is read whether or not commands are enabled, and has no effect on this
       // flag.
       m.commands = MORVANTIS_TRY(yesNo(r, v));
       return {};
     }},
    {"level", "whole number 0..5", "0", "the password level a command is checked at",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.commandLevel = MORVANTIS_TRY(whole(r, v, 0, 5));
       return {};
     }},
};

// An object under "mqtt" read through its table.
template <const KeyTable<MqttSettings>* Table>
Result<void> mqttObject(Reading& r, const JsonValue& v, MqttSettings& m) {
  // The table comes in as a template argument, so this one body yields a plain function pointer
  // for each nested object. The nested keys land in the same MqttSettings as those around them.
  if (!v.isObject()) return mistake(r.d, v, "\"" + v.key() + "\": an object { ... } expected");
  readObject(r, v, *Table, m);
  return {};
}

template <const KeyTable<MqttSettings>* Table>
void mqttInner(const std::string& prefix, std::vector<ProjectKey>& out) {
  // The counterpart of mqttObject for the docs. The two have to be given the same table in a row,
  // or the documented keys would differ from the ones accepted.
  describe(*Table, prefix + ".", out);
}

const KeyTable<MqttSettings> kMqttKeys = {
    {"broker", "text HOST:PORT", "required", "the broker; [ADDRESS]:PORT for IPv6",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // Assigns host and port together; on a malformed address neither is changed.
       std::tie(m.host, m.port) = MORVANTIS_TRY(hostPort(r, v));
       return {};
     },
     "HOST:PORT expected"},
    {"sparkplug", "object", "required", "the station's Sparkplug B names",
     mqttObject<&kSparkplugKeys>, "{ \"group\": ID, \"node\": ID } expected",
     mqttInner<&kSparkplugKeys>},
    {"client_id", "text", "morvantis-GROUP-NODE", "the MQTT client id",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.clientId = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"keep_alive_s", "whole number 2..3600", "10", "seconds of the MQTT keep-alive",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // At least 2 seconds: 0, which in MQTT turns the keep-alive off, cannot be set.
       m.keepAlive = std::chrono::seconds(MORVANTIS_TRY(whole(r, v, 2, 3600)));
       return {};
     }},
    {"buffer", "whole number 100..10000000", "100000",
     "changes kept while the broker is unreachable",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.buffer = static_cast<std::size_t>(MORVANTIS_TRY(whole(r, v, 100, 10000000)));
       return {};
     }},
    {"tls", "object", "none: plain MQTT", "TLS to the broker", mqttObject<&kTlsKeys>, nullptr,
     mqttInner<&kTlsKeys>},
    {"user", "text", "none", "the user name at the broker",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       m.user = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"password_file", "text (a file)", "none",
     "the file that holds the broker's password (never the project itself), with \"user\"",
     +[](Reading& r, const JsonValue& v, MqttSettings& m) -> Result<void> {
       // What is stored is the path, not the password. The rules that tie it to "user" and to
       // encryption need the other keys and are tested once they are all read.
       m.passwordFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     }},
    {"commands", "object", "off", "set values written from the bus", mqttObject<&kCommandKeys>,
     nullptr, mqttInner<&kCommandKeys>},
};

// Unlike under "mqtt", both files are required here, because a server cannot offer HTTPS without a
// certificate of its own and the key to it.
const KeyTable<WebSettings> kWebTlsKeys = {
    {"cert", "text (a file)", "required", "the web view's certificate (PEM)",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       w.certFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     },
     "a file expected"},
    {"key", "text (a file)", "required", "its key (PEM, readable by its owner only)",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       w.keyFile = MORVANTIS_TRY(existingFile(r, v));
       return {};
     },
     "a file expected"},
};

const KeyTable<WebSettings> kWebKeys = {
    {"listen", "text HOST:PORT", "127.0.0.1:8080",
     "where the web view listens; an address other than the loopback only with \"tls\"",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       // Any address is accepted at this point. Whether it is allowed depends on "tls", which is
       // read after it, so the "web" row decides.
       std::tie(w.host, w.port) = MORVANTIS_TRY(hostPort(r, v));
       return {};
     }},
    {"tls", "object", "none: plain HTTP, loopback only", "HTTPS with the files below",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"tls\": { \"cert\": FILE, \"key\": FILE } expected");
       // The two files go into the same WebSettings as the keys around them; a missing or
       // unreadable name is noted with its own line.
       readObject(r, v, kWebTlsKeys, w);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kWebTlsKeys, prefix + ".", out);
     }},
    {"acknowledge_level", "whole number 1..5", "1",
     "the password level from which a signed-in user may acknowledge alarms",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       // Starts at 1, so acknowledging from the web cannot be opened to level 0. The level for bus
       // commands, in contrast, may be 0.
       w.acknowledgeLevel = MORVANTIS_TRY(whole(r, v, 1, 5));
       return {};
     }},
    {"max_clients", "whole number 1..1000", "64", "pages connected at once",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       w.maxClients = MORVANTIS_TRY(whole(r, v, 1, 1000));
       return {};
     }},
    {"session_minutes", "whole number 1..480", "15",
     "a web sign-in ends after this long without a request (and 8 hours after it at the latest)",
     +[](Reading& r, const JsonValue& v, WebSettings& w) -> Result<void> {
       // The upper end, 480 minutes, equals the eight hours after which a sign-in ends in any
       // case.
       w.sessionMinutes = MORVANTIS_TRY(whole(r, v, 1, 480));
       return {};
     }},
};

// The keys of the project file, in the order they are read.
const KeyTable<Project> kProjectKeys = {
    {"tree", "text (a folder)", "required",
     "the installation tree, beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // Held in a local until the folder is known to exist, so the project does not carry the
       // path of a missing tree.
       const std::string tree = besides(r.path, MORVANTIS_TRY(text(r, v)));
       MORVANTIS_TRY_VOID(existing(r.d, v, "tree", tree, true));
       p.tree = tree;
       return {};
     },
     "a text expected"},
    {"permission", "whole number -32768..32767", "1",
     "the edit permission the services object answers; 0: set values are locked",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The range is exactly that of 16 bits, so the cast keeps the value.
       p.permission = static_cast<std::int16_t>(MORVANTIS_TRY(whole(r, v, -32768, 32767)));
       return {};
     }},
    {"module", "text (a file)", "beside the program, else ../lib/morvantis/Morvantis.so",
     "the panel module, beside the project file unless absolute (--module overrides it)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.module = besides(r.path, MORVANTIS_TRY(text(r, v)));
       return {};
     }},
    {"screen_width", "800, 1024 or 1280", "1280",
     "the station's width in pixels (--width overrides it)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The widths the panel has pictures for, as for --width.
       if (!v.isInteger() || (v.integer() != 800 && v.integer() != 1024 && v.integer() != 1280))
         return mistake(r.d, v,
                        "\"screen_width\": 800, 1024 or 1280 expected, found " + v.describe());
       p.screenWidth = static_cast<int>(v.integer());
       return {};
     }},
    {"password_level", "whole number 0..5", "0",
     "the password level at start (with \"sign_in\": while signed out)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.passwordLevel = MORVANTIS_TRY(whole(r, v, 0, 5));
       return {};
     }},
    {"machines", "list of objects", "required", "the machines of the line, in order",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isArray() || v.empty())
         return mistake(r.d, v, "\"machines\": a list of machines expected");
       for (const JsonValue& m : v.items()) {
         // Made before the type is known and added below in either case. A malformed entry thus
         // still takes its place, and the "machine" row can judge its number against the full
         // length: with three entries, one of them broken, 3 remains valid.
         SimulatedMachine machine;
         if (!m.isObject())
           r.problems.push_back(
               mistake(r.d, m, "\"machines\": every machine is an object { ... }"));
         else
           readObject(r, m, kMachineKeys, machine);
         p.machines.push_back(std::move(machine));
       }
       return {};
     },
     "a list of machines expected",
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kMachineKeys, prefix + "[].", out);
     }},
    {"machine", "whole number 1..machines", "1",
     "the machine selected at start (--machine overrides it)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // Without machines that one problem is told already.
       if (p.machines.empty()) return {};
       // Counts from 1. The upper end is the length of the list read by the row above, so this row
       // has to stay below "machines".
       p.machine = MORVANTIS_TRY(whole(r, v, 1, static_cast<int>(p.machines.size())));
       return {};
     }},
    {"languages", "object: code -> file", "required",
     "the languages and their text files, beside the project file unless absolute",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject() || v.empty())
         return mistake(r.d, v, "\"languages\": an object of language codes and files expected");
       for (const JsonValue& file : v.items()) {
         const std::string& code = file.key();
         // A bad entry is noted and passed over, so a project with three wrong language files
         // reports all three at once.
         if (!file.isString()) {
           r.problems.push_back(
               mistake(r.d, file, "\"" + code + "\": the language file's name expected"));
           continue;
         }
         std::string full = besides(r.path, file.string());
         // Only a language whose file is there enters the project's list. The others are still
         // known by their code through languageCodes.
         if (auto there = existing(r.d, file, code, full, false); !there)
           r.problems.push_back(there.error());
         else
           p.languages.push_back({code, full});
       }
       return {};
     },
     "an object of language codes and files expected"},
    {"language", "text", "the first of \"languages\"",
     "the language at start (--language overrides it)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // Stored before it is checked. If the key is absent the field stays as it was, and
       // readProject puts in a default.
       p.language = MORVANTIS_TRY(text(r, v));
       // Taken from the document, so a start language whose file is missing does not cause a
       // second message here.
       const std::vector<std::string> codes = languageCodes(r);
       if (std::find(codes.begin(), codes.end(), p.language) == codes.end())
         return mistake(r.d, v, "\"language\": one of the codes under \"languages\" expected");
       return {};
     }},
    {"journal", "text (a file) or object", "journal.db in the state folder",
     "the journal of operator actions: its file, or the object below",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The short form, a bare file name, sets the path and leaves "required" at its default. The
       // object form can set both.
       if (v.isString()) {
         p.journalFile = besides(r.path, MORVANTIS_TRY(text(r, v)));
       } else if (v.isObject()) {
         readObject(r, v, kJournalKeys, p);
       } else {
         return mistake(r.d, v,
                        "\"journal\": FILE or { \"file\": FILE, \"required\": BOOL } expected");
       }
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kJournalKeys, prefix + ".", out);
     }},
    {"alarms", "list of objects", "none",
     "status bits or bytes that are alarms while set, with their texts",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isArray())
         return mistake(r.d, v, "\"alarms\": a list of alarms [ { \"var\": ... }, ... ] expected");
       for (const JsonValue& a : v.items()) {
         // A fresh rule for each entry, so nothing carries over from the alarm before it.
         AlarmRule rule;
         if (!a.isObject()) {
           r.problems.push_back(mistake(r.d, a,
                                        "\"alarms\": every alarm is an object { \"var\": NAME, "
                                        "\"bit\": 0..7, \"text\": { LANGUAGE: TEXT } }"));
           continue;
         }
         // The group and the condition are optional, so a rule may come out of this with only its
         // variable and its texts set.
         readObject(r, a, kAlarmKeys, rule);
         p.alarms.push_back(std::move(rule));
       }
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kAlarmKeys, prefix + "[].", out);
     }},
    {"alarm_handling", "object", "-", "floods and chattering alarms",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"alarm_handling\": { \"flood_per_10min\": N } expected");
       // The object has the project as its target, so each setting left out keeps the default
       // already in it.
       readObject(r, v, kAlarmHandlingKeys, p);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kAlarmHandlingKeys, prefix + ".", out);
     }},
    {"events", "object", "-", "the station's event list",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject()) return mistake(r.d, v, "\"events\": { \"keep\": N } expected");
       readObject(r, v, kEventsKeys, p);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kEventsKeys, prefix + ".", out);
     }},
    {"database", "object with one key", "the tree's preset file",
     "the preset database: one of the keys below",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // The shape is settled before any key is read: exactly one key, and one of the two. A
       // single misspelt key therefore gets the message with both forms and not a suggested
       // spelling.
       if (!v.isObject() || v.size() != 1 || (!v.contains("sqlite") && !v.contains("postgresql")))
         return mistake(
             r.d, v,
             "\"database\": { \"sqlite\": FILE } or { \"postgresql\": \"service=NAME\" } expected");
       readObject(r, v, kDatabaseKeys, p);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kDatabaseKeys, prefix + ".", out);
     }},
    {"station", "object", "-", "how the station behaves",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject()) return mistake(r.d, v, "\"station\": { \"may_quit\": BOOL } expected");
       readObject(r, v, kStationKeys, p);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kStationKeys, prefix + ".", out);
     }},
    {"printer", "text", "none: the PDF only",
     "the CUPS printer that prints what the print key saves",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       p.printer = MORVANTIS_TRY(text(r, v));
       return {};
     }},
    {"sign_in", "object", "none: no sign-in",
     "operators sign in; the station starts signed out at \"password_level\"",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"sign_in\": { \"users\": FILE, \"idle_logout_s\": N } expected");
       Project::SignInSettings s;
       // The default has to be in place before the keys are read, or it would overwrite the file
       // named under "users".
       s.users = stateDatabase();
       readObject(r, v, kSignInKeys, s);
       // Sign-in is on because the project has these settings at all, so even an empty object
       // turns it on with its defaults.
       p.signIn = s;
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kSignInKeys, prefix + ".", out);
     }},
    {"history", "object", "-", "how much of the status bytes' history the station keeps",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v,
                        "\"history\": { \"days\": N, \"megabytes\": N, \"memory_megabytes\": N } "
                        "expected");
       // Reads straight into the project's bounds: a history that only names "days" keeps the
       // default sizes.
       readObject(r, v, kHistoryKeys, p.history);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kHistoryKeys, prefix + ".", out);
     }},
    {"trends", "object", "-", "which values the station records as trends, and how long",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v,
                        "\"trends\": { \"set_values\": BOOL, \"tags\": [ ... ], ... } expected");
       // Also read in place, so an object that only lists further tags leaves the recording of set
       // values and cams as it was.
       readObject(r, v, kTrendKeys, p.trends);
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kTrendKeys, prefix + ".", out);
     }},
    {"mqtt", "object", "none",
     "the station publishes its machines on the plant's bus (docs/mqtt.md)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v,
                        "\"mqtt\": { \"broker\": \"HOST:PORT\", \"sparkplug\": { \"group\": ..., "
                        "\"node\": ... } } expected");
       // The password stays out of the project, where anyone reading it would see it.
       if (const JsonValue* pw = v.find("password"))
         return mistake(r.d, *pw,
                        "\"password\": the password is not kept in the project; name a file that "
                        "holds it with \"password_file\"");
       // Everything is gathered in a local, because the checks below need several keys at once.
       // The early returns leave the project without a bus connection.
       MqttSettings m;
       readObject(r, v, kMqttKeys, m);
       // Looks at which keys are written, not at the paths that were read: if the file for "cert"
       // is missing, that is one problem and not also an incomplete pair.
       if (const JsonValue* tls = v.find("tls");
           tls && tls->isObject() && tls->contains("cert") != tls->contains("key"))
         return mistake(r.d, *tls,
                        "\"tls\": the station's \"cert\" and its \"key\", both or neither");
       // Again the written key counts, so the rules for a password apply even when its file was
       // not found.
       if (const JsonValue* pf = v.find("password_file")) {
         // Needs the user already read, hence after readObject. The message points at
         // "password_file", the key that has to change or go.
         if (m.user.empty()) return mistake(r.d, *pf, "\"password_file\": only with a \"user\"");
         // A password crosses the network only encrypted.
         if (!m.tls() && !loopback(m.host))
           return mistake(r.d, *pf,
                          "\"password_file\": a password goes to a broker on another computer only "
                          "over \"tls\"");
       }
       // Reached only when the combined checks pass. Problems of single keys do not stop it; they
       // are in the Reading and make loadProject refuse the project.
       p.mqtt = m;
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kMqttKeys, prefix + ".", out);
     }},
    {"web", "object", "none", "the station serves a web view of the line (docs/web.md)",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"web\": { \"listen\": \"HOST:PORT\", ... } expected");
       WebSettings w;
       // The address and "tls" are both read before they are judged together. The message below
       // points at "listen" without asking whether it exists, which holds as long as the default
       // host in WebSettings is a loopback address.
       readObject(r, v, kWebKeys, w);
       // Sessions and PINs cross the network only encrypted.
       if (!w.tls() && !loopback(w.host))
         return mistake(r.d, *v.find("listen"),
                        "\"listen\": an address other than the loopback only with \"tls\" "
                        "(\"cert\" and \"key\")");
       p.web = w;
       return {};
     },
     nullptr,
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kWebKeys, prefix + ".", out);
     }},
    {"plc", "object with one key", "required",
     "the PLC channel: the simulated line or a channel file",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       // Shared by the type check only; the other two messages name the exact conflict or gap.
       const char* expected =
           "\"plc\": { \"simulated\": { ... } } or { \"channel_file\": ... } expected";
       if (!v.isObject()) return mistake(r.d, v, expected);
       // Both keys together are refused before either is read, since the lower row would otherwise
       // silently win.
       if (v.size() > 1 && v.contains("simulated") && v.contains("channel_file"))
         return mistake(r.d, v, "\"plc\": either \"simulated\" or \"channel_file\", not both");
       // The one place where the number of unknown keys is used. For "simulatd" the spelling check
       // has already suggested "simulated", so a further message that neither key is present would
       // only repeat it; an empty object has no unknown key and does get that message.
       const std::size_t unknown = readObject(r, v, kPlcKeys, p);
       // A misspelt key is told already.
       if (!v.contains("simulated") && !v.contains("channel_file") && unknown == 0)
         return mistake(r.d, v, "\"plc\": \"simulated\" or \"channel_file\" expected");
       return {};
     },
     "{ \"simulated\": { ... } } or { \"channel_file\": ... } expected",
     +[](const std::string& prefix, std::vector<ProjectKey>& out) {
       describe(kPlcKeys, prefix + ".", out);
     }},
    {"variables", "object: name -> value", "none",
     "further HMI variables: a number, a text, true, false or an array of numbers each",
     +[](Reading& r, const JsonValue& v, Project& p) -> Result<void> {
       if (!v.isObject())
         return mistake(r.d, v, "\"variables\": an object of names and values expected");
       // The names are the plant's own, so there is no table and no spelling check. A value of the
       // wrong type is noted and its variable left out, and the others are still added.
       for (const JsonValue& e : v.items()) {
         if (auto read = value(r.d, e); !read)
           r.problems.push_back(read.error());
         else
           p.variables.emplace_back(e.key(), *read);
       }
       return {};
     }},
};

}  // namespace

// Never fails as a whole: it returns the project as far as it could be read together with all
// problems found. The caller must look at the problems before using the project.
ProjectReading readProject(const std::string& path) {
  ProjectReading out;
  out.project.file = path;
  auto d = PositionedJson::read(path, "a project file", JsonSyntax::WithComments);
  // Without a readable document there is nothing to go on with, so this is the only problem
  // reported.
  if (!d) {
    out.problems.push_back(d.error());
    return out;
  }
  // The Reading borrows the document and the path, both of which live until this function returns.
  Reading r{*d, path, {}};
  const JsonValue& j = d->root();
  // Tested here because the row functions and readObject take it for granted that they are given
  // an object.
  if (!j.isObject()) {
    out.problems.push_back(mistake(*d, j, "an object { ... } expected"));
    return out;
  }
  Project& p = out.project;
  readObject(r, j, kProjectKeys, p);
  // The default can be chosen only after all rows have run. It is the first language whose file
  // was found, so a first entry with a missing file is passed over.
  if (p.language.empty() && !p.languages.empty()) p.language = p.languages.front().code;
  // Moved out last, after the final use of the Reading. The problems stand in the order they were
  // noted, with unknown top-level keys before the mistakes of single rows.
  out.problems = std::move(r.problems);
  return out;
}

std::vector<ProjectKey> projectKeys() {
  std::vector<ProjectKey> keys;
  // Starts with an empty prefix, so top-level keys appear bare. The docs come from the same tables
  // that do the reading and cannot name a key that is not accepted.
  describe(kProjectKeys, "", keys);
  return keys;
}

// Compares the code exactly, including case. The pointer leads into the project's own list: it is
// invalid once that list changes or the project is gone, and null when the code is unknown.
const ProjectLanguage* Project::findLanguage(const std::string& code) const {
  for (const auto& l : languages)
    if (l.code == code) return &l;
  return nullptr;
}

Result<Project> loadProject(const std::string& path) {
  ProjectReading read = readProject(path);
  // Strict where readProject is tolerant: a single problem, even an unknown key, refuses the
  // project. Only the first is handed on; whoever wants them all calls readProject.
  if (!read.problems.empty()) return std::move(read.problems.front());
  return std::move(read.project);
}

Result<LanguageTexts> loadLanguage(const ProjectLanguage& language) {
  // Unlike the project file, a language file is read up to its first mistake, which is returned at
  // once.
  PositionedJson d = MORVANTIS_TRY(
      PositionedJson::read(language.file, "a language file", JsonSyntax::WithComments));
  const JsonValue& j = d.root();
  const JsonValue* texts = j.find("texts");
  // Points at "texts" when it is there but of the wrong type, and at the whole document when it is
  // missing.
  if (!texts || !texts->isObject())
    return mistake(d, texts ? *texts : j, "\"texts\": an object of text keys and texts expected");
  // Called without a list, so the first unknown key is the error. It runs after the check for
  // "texts", so a misspelt "texts" is reported as missing.
  MORVANTIS_TRY_VOID(knownKeys(d, j, {"right_to_left", "texts"}));
  LanguageTexts loaded;
  // Optional: without the key the language keeps the direction LanguageTexts starts with.
  if (const JsonValue* rtl = j.find("right_to_left")) {
    if (!rtl->isBoolean()) return mistake(d, *rtl, "\"right_to_left\": true or false expected");
    loaded.rightToLeft = rtl->boolean();
  }
  for (const JsonValue& t : texts->items()) {
    // Only the type is checked. An empty text is accepted here, whereas text() refuses one in the
    // project file.
    if (!t.isString()) return mistake(d, t, "\"" + t.key() + "\": a text expected");
    loaded.setText(t.key(), t.string());
  }
  // The code comes from the project's entry, not from the file, so the same file could serve under
  // two codes.
  loaded.code = language.code;
  return loaded;
}

}  // namespace morvantis
