// The project file and the language files are JSON (with comments), read
// by the one positioned reader; this turns every mistake into the file, the
// line and what was expected there.
#include "hostkit/project/project.h"

#include <algorithm>
#include <filesystem>

#include "hostkit/state_folder.h"
#include "runtime/json/positioned_json.h"

namespace morvantis {

namespace fs = std::filesystem;

namespace {

// Bounds the length of a key quoted in a message: up to 64 characters pass unchanged, and a longer
// one is cut to 61 plus three dots, which makes 64 again.
std::string shortened(const std::string& key) {
  return key.size() <= 64 ? key : key.substr(0, 61) + "...";
}

// A mistake on the line where `v` (or its key) is written.
Error mistake(const PositionedJson& d, const JsonValue& v, std::string expected) {
  return Error::at(d.file(), v.keyAt().line, 0, std::move(expected));
}

// Edits (insert, delete, replace a character) that turn `a` into `b`.
std::size_t distance(const std::string& a, const std::string& b) {
  // One row of the edit table is enough: after round i, row[j] is the distance from the first i
  // characters of `a` to the first j of `b`. The start row 0, 1, 2, ... is the cost of building
  // `b` from nothing by insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` holds the previous round's row[j - 1], which the inner loop has already
    // overwritten by the time it is needed. For "bt" against "bit" the row goes from 0 1 2 3 to 1
    // 0 1 2 and then to 2 1 1 1, so the distance is the last entry, 1.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A misspelt key would otherwise be ignored and its setting silently lost.
// With `collect`, an unknown key is noted there and the reading goes on.
Result<void> knownKeys(const PositionedJson& d, const JsonValue& object,
                       std::initializer_list<const char*> known,
                       std::vector<Error>* collect = nullptr) {
  for (const JsonValue& member : object.items()) {
    // After the inner loop, null means that the key matched a known name exactly; otherwise this
    // is the closest known name. The match has to clear it, since earlier names in the list may
    // already have been noted as candidates.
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
      // The first name is taken whatever its distance, so an unknown key gets a suggestion even
      // when nothing is close. On a tie the name listed earlier stays.
      if (!nearest || far < best) {
        nearest = k;
        best = far;
      }
    }
    if (!nearest) continue;
    Error unknown = mistake(d, member,
                            "unknown key " + jsonQuoted(shortened(member.key())) +
                                "; did you mean \"" + nearest + "\"?");
    // Without a collector the first unknown key ends the whole reading as an error. With one, the
    // caller goes on and the key's value has no effect.
    if (!collect) return unknown;
    collect->push_back(std::move(unknown));
  }
  return {};
}

// Relative names count from the folder of the file that mentions them, not from the process's
// current folder. "../tree" in "/plant/line1/project.json" becomes "/plant/tree"; an absolute name
// is only normalized.
std::string besides(const std::string& file, const std::string& relative) {
  fs::path p(relative);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(file).parent_path() / p).lexically_normal().string();
}

// Whether `path` is there (a folder when `folder`), or what is wrong with it.
Result<void> existing(const PositionedJson& d, const JsonValue& v, const std::string& key,
                      const std::string& path, bool folder) {
  std::error_code ec;
  fs::file_status s = fs::status(path, ec);
  std::string what = folder ? "the folder " : "the file ";
  // A missing entry is left to the test below, which has the plainer message. This branch takes
  // the other lookup failures, such as a name too long for the system, and so gives the name's
  // length instead of the name itself.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return mistake(d, v,
                   "\"" + key + "\": " + what + "name (" + std::to_string(path.size()) +
                       " characters) cannot be looked up: " + ec.message() + "; " +
                       (folder ? "an existing folder" : "an existing file") + " expected");
  if (!fs::exists(s) || (folder && !fs::is_directory(s)))
    return mistake(d, v, "\"" + key + "\": " + what + path + " does not exist");
  return {};
}

// An absent key yields `fallback`, which is not checked against the range. A key that is present
// must hold a whole number from `lo` to `hi`, both included; the check comes before the cast, so
// narrowing to int loses nothing.
Result<int> integer(const PositionedJson& d, const JsonValue& j, const char* key, int lo, int hi,
                    int fallback) {
  const JsonValue* v = j.find(key);
  if (!v) return fallback;
  if (!v->isInteger() || v->integer() < lo || v->integer() > hi)
    return mistake(d, *v,
                   std::string("\"") + key + "\": a whole number from " + std::to_string(lo) +
                       " to " + std::to_string(hi) + " expected");
  return static_cast<int>(v->integer());
}

// Absent, not a string and empty are the same mistake, reported at the value if there is one and
// otherwise at the enclosing object. After a success the key is known to exist, which is why
// callers dereference find(key) without a test.
Result<std::string> text(const PositionedJson& d, const JsonValue& j, const char* key) {
  const JsonValue* v = j.find(key);
  if (!v || !v->isString() || v->string().empty())
    return mistake(d, v ? *v : j, std::string("\"") + key + "\": a text expected");
  return v->string();
}

// The whole-number test has to come before the general one to keep the kinds apart: 5 becomes
// Value::whole and 5.5 becomes Value::number. Inside an array that difference is dropped and every
// element is a double. Null and objects fall through to the error.
Result<Value> value(const PositionedJson& d, const JsonValue& v) {
  const std::string& key = v.key();
  if (v.isBoolean()) return Value::boolean(v.boolean());
  if (v.isInteger()) return Value::whole(v.integer());
  if (v.isNumber()) return Value::number(v.number());
  if (v.isString()) return Value(v.string());
  if (v.isArray()) {
    std::vector<double> elements;
    for (const JsonValue& e : v.items()) {
      if (!e.isNumber()) return mistake(d, v, "\"" + key + "\": an array of numbers expected");
      elements.push_back(e.number());
    }
    return Value::array(std::move(elements));
  }
  return mistake(d, v, "\"" + key + "\": a number, a text, true, false or an array expected");
}

Result<SimulatedMachine> machine(const PositionedJson& d, const JsonValue& m,
                                 std::vector<Error>* unknownKeys) {
  if (!m.isObject()) return mistake(d, m, "\"machines\": every machine is an object { ... }");
  MORVANTIS_TRY_VOID(
      knownKeys(d, m, {"designation", "cams", "extended_cams", "set_values"}, unknownKeys));
  SimulatedMachine sm;
  sm.designation = MORVANTIS_TRY(text(d, m, "designation"));
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // have for bytes outside ASCII. "M_01" passes and "M-01" does not.
  for (char c : sm.designation)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return mistake(d, *m.find("designation"), "\"designation\": letters, digits and _ only");
  sm.cams = MORVANTIS_TRY(integer(d, m, "cams", 0, 40, 8));
  if (const JsonValue* e = m.find("extended_cams")) {
    if (!e->isBoolean()) return mistake(d, *e, "\"extended_cams\": true or false expected");
    sm.extendedCams = e->boolean();
  }
  // All six values or none: a shorter or longer list is refused, and without the key the values
  // SimulatedMachine starts with stay.
  if (const JsonValue* s = m.find("set_values")) {
    if (!s->isArray() || s->size() != 6)
      return mistake(d, *s, "\"set_values\": six whole numbers expected");
    for (std::size_t k = 0; k < 6; ++k) {
      const JsonValue& e = (*s)[k];
      if (!e.isInteger() || e.integer() < 0 || e.integer() > 255)
        return mistake(d, *s, "\"set_values\": six whole numbers from 0 to 255 expected");
      sm.setValues[k] = static_cast<int>(e.integer());
    }
  }
  return sm;
}

// Needs `p.languages` filled already, because each text's key is checked against it. A rule may
// cover just some of the project's languages, but at least one.
Result<AlarmRule> alarm(const PositionedJson& d, const JsonValue& a, const Project& p,
                        std::vector<Error>* unknownKeys) {
  if (!a.isObject())
    return mistake(d, a,
                   "\"alarms\": every alarm is an object { \"var\": NAME, \"bit\": 0..7, "
                   "\"text\": { LANGUAGE: TEXT } }");
  MORVANTIS_TRY_VOID(knownKeys(d, a, {"var", "bit", "text"}, unknownKeys));
  AlarmRule rule;
  rule.var = MORVANTIS_TRY(text(d, a, "var"));
  // Read only when present, so that an absent "bit" leaves AlarmRule's own initial value and stays
  // distinct from a written 0. The fallback passed here is therefore not used.
  if (a.contains("bit")) rule.bit = MORVANTIS_TRY(integer(d, a, "bit", 0, 7, 0));
  const JsonValue* texts = a.find("text");
  if (!texts || !texts->isObject() || texts->empty())
    return mistake(d, texts ? *texts : a,
                   "\"text\": an object of language codes and texts expected");
  for (const JsonValue& t : texts->items()) {
    if (!p.findLanguage(t.key())) {
      std::string codes;
      // The first code opens with a quote and later ones with a comma before it, so the languages
      // de and en are listed as "de", "en".
      for (const auto& l : p.languages) codes += (codes.empty() ? "\"" : ", \"") + l.code + "\"";
      return mistake(d, t,
                     "\"" + t.key() + "\": a language of the project (" + codes + ") expected");
    }
    if (!t.isString() || t.string().empty())
      return mistake(d, t, "\"" + t.key() + "\": the alarm's text expected");
    rule.texts.emplace_back(t.key(), t.string());
  }
  return rule;
}

// Compares the text alone and resolves no names. An IPv6 address has to arrive without its
// brackets, as mqtt() passes it.
bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

Result<MqttSettings> mqtt(const PositionedJson& d, const JsonValue& q, const std::string& path,
                          std::vector<Error>* unknownKeys) {
  if (!q.isObject())
    return mistake(d, q,
                   "\"mqtt\": { \"broker\": \"HOST:PORT\", \"sparkplug\": { \"group\": ..., "
                   "\"node\": ... } } expected");
  // Comes before the check for unknown keys, which would otherwise answer with a mere spelling
  // suggestion, or just note the key and go on when unknown keys are collected.
  if (const JsonValue* pw = q.find("password"))
    return mistake(d, *pw,
                   "\"password\": the password is not kept in the project; name a file that holds "
                   "it with \"password_file\"");
  MORVANTIS_TRY_VOID(knownKeys(d, q,
                               {"broker", "sparkplug", "client_id", "keep_alive_s", "tls", "user",
                                "password_file", "commands", "buffer"},
                               unknownKeys));
  MqttSettings m;
  const std::string broker = MORVANTIS_TRY(text(d, q, "broker"));
  const char* brokerForm =
      "\"broker\": HOST:PORT expected (port 1 to 65535; [ADDRESS]:PORT for IPv6)";
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8883"
  // splits into "[::1]" and "8883", and the brackets are then taken off. The test that follows
  // refuses a missing colon, an empty host and an empty port.
  const auto colon = broker.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == broker.size())
    return mistake(d, *q.find("broker"), brokerForm);
  m.host = broker.substr(0, colon);
  if (m.host.size() > 2 && m.host.front() == '[' && m.host.back() == ']')
    m.host = m.host.substr(1, m.host.size() - 2);
  const std::string port = broker.substr(colon + 1);
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) < 1 || std::stoi(port) > 65535 ||
      m.host.find_first_of("/ ") != std::string::npos)
    return mistake(d, *q.find("broker"), brokerForm);
  m.port = std::stoi(port);

  const JsonValue* sp = q.find("sparkplug");
  if (!sp || !sp->isObject())
    return mistake(d, sp ? *sp : q, "\"sparkplug\": { \"group\": ID, \"node\": ID } expected");
  MORVANTIS_TRY_VOID(knownKeys(d, *sp, {"group", "node"}, unknownKeys));
  for (auto [key, into] : {std::pair{"group", &m.group}, std::pair{"node", &m.node}}) {
    *into = MORVANTIS_TRY(text(d, *sp, key));
    // Sparkplug puts both ids into MQTT topic names as single levels. There / separates levels,
    // and + and # are the subscription wildcards, so an id with one of them would change the
    // topic's structure.
    if (into->find_first_of("+#/") != std::string::npos)
      return mistake(d, *sp->find(key),
                     std::string("\"") + key + "\": a name without +, # or / expected");
  }
  if (q.contains("client_id")) m.clientId = MORVANTIS_TRY(text(d, q, "client_id"));
  m.keepAlive = std::chrono::seconds(MORVANTIS_TRY(integer(d, q, "keep_alive_s", 2, 3600, 10)));
  m.buffer =
      static_cast<std::size_t>(MORVANTIS_TRY(integer(d, q, "buffer", 100, 10000000, 100000)));

  // Resolves a file name against the project's folder and requires the file to exist at load time.
  // text() has to succeed first, since the dereferenced find(key) relies on the key being there.
  auto file = [&](const JsonValue& in, const char* key) -> Result<std::string> {
    std::string f = besides(path, MORVANTIS_TRY(text(d, in, key)));
    MORVANTIS_TRY_VOID(existing(d, *in.find(key), key, f, false));
    return f;
  };
  if (const JsonValue* tls = q.find("tls")) {
    if (!tls->isObject())
      return mistake(d, *tls, "\"tls\": { \"ca\": FILE, \"cert\": FILE, \"key\": FILE } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *tls, {"ca", "cert", "key"}, unknownKeys));
    // Once "tls" is written, "ca" is mandatory; the station's own certificate stays optional, but
    // it comes with its key or not at all.
    m.caFile = MORVANTIS_TRY(file(*tls, "ca"));
    if (tls->contains("cert") != tls->contains("key"))
      return mistake(d, *tls, "\"tls\": the station's \"cert\" and its \"key\", both or neither");
    if (tls->contains("cert")) {
      m.certFile = MORVANTIS_TRY(file(*tls, "cert"));
      m.keyFile = MORVANTIS_TRY(file(*tls, "key"));
    }
  }
  if (q.contains("user")) m.user = MORVANTIS_TRY(text(d, q, "user"));
  // Has to follow "tls" and "user", because the two rules below test what those sections filled
  // in. With no "tls", a password file is accepted for "localhost:1883" and refused for a broker
  // on another host.
  if (q.contains("password_file")) {
    if (m.user.empty())
      return mistake(d, *q.find("password_file"), "\"password_file\": only with a \"user\"");
    m.passwordFile = MORVANTIS_TRY(file(q, "password_file"));
    // A password crosses the network only encrypted.
    if (!m.tls() && !loopback(m.host))
      return mistake(d, *q.find("password_file"),
                     "\"password_file\": a password goes to a broker on another computer only "
                     "over \"tls\"");
  }
  if (const JsonValue* c = q.find("commands")) {
    if (!c->isObject())
      return mistake(d, *c, "\"commands\": { \"enabled\": BOOL, \"level\": 0..5 } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *c, {"enabled", "level"}, unknownKeys));
    if (const JsonValue* e = c->find("enabled")) {
      if (!e->isBoolean()) return mistake(d, *e, "\"enabled\": true or false expected");
      m.commands = e->boolean();
    }
    m.commandLevel = MORVANTIS_TRY(integer(d, *c, "level", 0, 5, 0));
  }
  return m;
}

// Fills one Project section by section and stops at the first mistake; unknown keys alone can be
// collected instead. The order is partly fixed: "machine" needs the number of machines, and
// "language" and "alarms" need the languages. File names are resolved against the folder of
// `path`.
Result<Project> read(const std::string& path, std::vector<Error>* unknownKeys) {
  PositionedJson d =
      MORVANTIS_TRY(PositionedJson::read(path, "a project file", JsonSyntax::WithComments));
  const JsonValue& j = d.root();
  if (!j.isObject()) return mistake(d, j, "an object { ... } expected");
  MORVANTIS_TRY_VOID(
      knownKeys(d, j, {"tree",           "permission", "module",   "screen_width", "machine",
                       "password_level", "machines",   "language", "languages",    "plc",
                       "variables",      "database",   "sign_in",  "journal",      "station",
                       "printer",        "alarms",     "events",   "history",      "mqtt"},
                unknownKeys));

  Project p;
  p.file = path;
  p.tree = besides(path, MORVANTIS_TRY(text(d, j, "tree")));
  MORVANTIS_TRY_VOID(existing(d, *j.find("tree"), "tree", p.tree, true));
  // The accepted range is exactly that of int16_t, so the cast cannot change the value.
  p.permission =
      static_cast<std::int16_t>(MORVANTIS_TRY(integer(d, j, "permission", -32768, 32767, 1)));
  // Resolved but not looked up, unlike "tree": a missing module is not noticed here.
  if (j.contains("module")) p.module = besides(path, MORVANTIS_TRY(text(d, j, "module")));

  if (const JsonValue* w = j.find("screen_width")) {
    // The widths the panel has pictures for, as for --width.
    if (!w->isInteger() || (w->integer() != 800 && w->integer() != 1024 && w->integer() != 1280))
      return mistake(d, *w, "\"screen_width\": 800, 1024 or 1280 expected, found " + w->describe());
    p.screenWidth = static_cast<int>(w->integer());
  }
  p.passwordLevel = MORVANTIS_TRY(integer(d, j, "password_level", 0, 5, 0));

  const JsonValue* machines = j.find("machines");
  if (!machines || !machines->isArray() || machines->empty())
    return mistake(d, machines ? *machines : j, "\"machines\": a list of machines expected");
  for (const JsonValue& m : machines->items())
    p.machines.push_back(MORVANTIS_TRY(machine(d, m, unknownKeys)));
  // Counts from 1, and the upper bound is the size of the list just read: with three machines, 1
  // to 3 are accepted and 4 is refused. The list is known not to be empty, so the default 1 names
  // an existing machine.
  p.machine = MORVANTIS_TRY(integer(d, j, "machine", 1, static_cast<int>(p.machines.size()), 1));

  const JsonValue* languages = j.find("languages");
  if (!languages || !languages->isObject() || languages->empty())
    return mistake(d, languages ? *languages : j,
                   "\"languages\": an object of language codes and files expected");
  for (const JsonValue& file : languages->items()) {
    const std::string& code = file.key();
    if (!file.isString())
      return mistake(d, file, "\"" + code + "\": the language file's name expected");
    std::string full = besides(path, file.string());
    MORVANTIS_TRY_VOID(existing(d, file, code, full, false));
    p.languages.push_back({code, full});
  }
  // front() is valid because "languages" was checked not to be empty and the loop either added
  // each entry or returned. The default is thus a listed code, and the lookup below can fail only
  // for a written "language".
  p.language =
      j.contains("language") ? MORVANTIS_TRY(text(d, j, "language")) : p.languages.front().code;
  if (!p.findLanguage(p.language))
    return mistake(d, j.contains("language") ? *j.find("language") : j,
                   "\"language\": one of the codes under \"languages\" expected");

  // A plain string is the short form of the object with just "file". The name is resolved but not
  // looked up, so a journal that does not exist yet is accepted. In the object form "file" may be
  // left out, and "required" is still read.
  if (const JsonValue* jr = j.find("journal")) {
    if (jr->isString()) {
      p.journalFile = besides(path, MORVANTIS_TRY(text(d, j, "journal")));
    } else if (jr->isObject()) {
      MORVANTIS_TRY_VOID(knownKeys(d, *jr, {"file", "required"}, unknownKeys));
      if (jr->contains("file")) p.journalFile = besides(path, MORVANTIS_TRY(text(d, *jr, "file")));
      if (const JsonValue* r = jr->find("required")) {
        if (!r->isBoolean()) return mistake(d, *r, "\"required\": true or false expected");
        p.journalRequired = r->boolean();
      }
    } else {
      return mistake(d, *jr,
                     "\"journal\": FILE or { \"file\": FILE, \"required\": BOOL } expected");
    }
  }

  if (const JsonValue* alarms = j.find("alarms")) {
    if (!alarms->isArray())
      return mistake(d, *alarms, "\"alarms\": a list of alarms [ { \"var\": ... }, ... ] expected");
    for (const JsonValue& a : alarms->items())
      p.alarms.push_back(MORVANTIS_TRY(alarm(d, a, p, unknownKeys)));
  }
  if (const JsonValue* ev = j.find("events")) {
    if (!ev->isObject()) return mistake(d, *ev, "\"events\": { \"keep\": N } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *ev, {"keep"}, unknownKeys));
    p.eventsKept =
        static_cast<std::size_t>(MORVANTIS_TRY(integer(d, *ev, "keep", 10, 1000000, 10000)));
  }

  if (const JsonValue* db = j.find("database")) {
    const char* expected =
        "\"database\": { \"sqlite\": FILE } or { \"postgresql\": \"service=NAME\" } expected";
    // Exactly one member is allowed, so naming both engines is refused here. A single member with
    // another name ends in the last branch with the same message, which is why no check for
    // unknown keys is made.
    if (!db->isObject() || db->size() != 1) return mistake(d, *db, expected);
    if (db->contains("sqlite")) {
      p.database = DatabaseChoice{DatabaseChoice::Kind::Sqlite,
                                  besides(path, MORVANTIS_TRY(text(d, *db, "sqlite")))};
    } else if (db->contains("postgresql")) {
      // The prefix turns the text into the URL form that DatabaseChoice parses: "service=plant" is
      // handed over as "postgresql:service=plant". A refusal from there is reported again with the
      // project file and line.
      auto choice =
          DatabaseChoice::fromUrl("postgresql:" + MORVANTIS_TRY(text(d, *db, "postgresql")));
      if (!choice) return mistake(d, *db->find("postgresql"), choice.error().message);
      p.database = *choice;
    } else {
      return mistake(d, *db, expected);
    }
  }

  if (const JsonValue* st = j.find("station")) {
    if (!st->isObject()) return mistake(d, *st, "\"station\": { \"may_quit\": BOOL } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *st, {"may_quit"}, unknownKeys));
    if (const JsonValue* q = st->find("may_quit")) {
      if (!q->isBoolean()) return mistake(d, *q, "\"may_quit\": true or false expected");
      p.mayQuit = q->boolean();
    }
  }
  if (j.contains("printer")) p.printer = MORVANTIS_TRY(text(d, j, "printer"));

  // The section's presence is what sets `p.signIn`: an empty object is enough and gives the state
  // database for the users and 300 seconds of idle time. Without the section `p.signIn` is not
  // touched.
  if (const JsonValue* si = j.find("sign_in")) {
    if (!si->isObject())
      return mistake(d, *si, "\"sign_in\": { \"users\": FILE, \"idle_logout_s\": N } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *si, {"users", "idle_logout_s"}, unknownKeys));
    Project::SignInSettings s;
    s.users = si->contains("users") ? besides(path, MORVANTIS_TRY(text(d, *si, "users")))
                                    : stateDatabase();
    s.idleLogout =
        std::chrono::seconds(MORVANTIS_TRY(integer(d, *si, "idle_logout_s", 0, 86400, 300)));
    p.signIn = s;
  }

  if (const JsonValue* h = j.find("history")) {
    if (!h->isObject())
      return mistake(d, *h,
                     "\"history\": { \"days\": N, \"megabytes\": N, \"memory_megabytes\": N } "
                     "expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *h, {"days", "megabytes", "memory_megabytes"}, unknownKeys));
    p.history.age = std::chrono::hours(24) * MORVANTIS_TRY(integer(d, *h, "days", 1, 366, 7));
    // Widened to 64 bits before the shift, since megabytes times 2^20 outgrows an int: the upper
    // limit 65536 gives 68,719,476,736 bytes, and the default 256 gives 268,435,456. The same
    // holds for the memory limit below, whose 4096 gives 4,294,967,296.
    p.history.fileBytes = std::int64_t{MORVANTIS_TRY(integer(d, *h, "megabytes", 1, 65536, 256))}
                          << 20;
    p.history.memoryBytes =
        std::int64_t{MORVANTIS_TRY(integer(d, *h, "memory_megabytes", 1, 4096, 128))} << 20;
  }

  if (const JsonValue* q = j.find("mqtt")) p.mqtt = MORVANTIS_TRY(mqtt(d, *q, path, unknownKeys));

  // The one section besides "tree", "machines" and "languages" that a project cannot leave out. An
  // empty object passes the test for more than one member and is refused by the last branch.
  const JsonValue* plc = j.find("plc");
  if (!plc || !plc->isObject())
    return mistake(d, plc ? *plc : j,
                   "\"plc\": { \"simulated\": { ... } } or { \"channel_file\": ... } expected");
  MORVANTIS_TRY_VOID(knownKeys(d, *plc, {"simulated", "channel_file"}, unknownKeys));
  if (plc->size() > 1)
    return mistake(d, *plc, "\"plc\": either \"simulated\" or \"channel_file\", not both");
  // An empty "simulated" object is enough: it gives a pace of 200 ms and 40 for "link_drop_every",
  // and 0 for the outage and fault settings. These defaults apply only inside this branch; with a
  // channel file the fields keep Project's initial values.
  if (const JsonValue* s = plc->find("simulated")) {
    if (!s->isObject()) return mistake(d, *s, "\"simulated\": an object { ... } expected");
    MORVANTIS_TRY_VOID(knownKeys(d, *s,
                                 {"pace_ms", "link_drop_every", "outage_machine", "outage_every",
                                  "outage_cycles", "fault_every", "fault_cycles"},
                                 unknownKeys));
    p.simulated = true;
    p.pace = std::chrono::milliseconds(MORVANTIS_TRY(integer(d, *s, "pace_ms", 0, 60000, 200)));
    p.linkDropEvery = MORVANTIS_TRY(integer(d, *s, "link_drop_every", 0, 100000, 40));
    p.outageMachine = MORVANTIS_TRY(integer(d, *s, "outage_machine", 0, 3, 0));
    p.outageEvery = MORVANTIS_TRY(integer(d, *s, "outage_every", 0, 100000, 0));
    p.outageCycles = MORVANTIS_TRY(integer(d, *s, "outage_cycles", 0, 100000, 0));
    p.faultEvery = MORVANTIS_TRY(integer(d, *s, "fault_every", 0, 100000, 0));
    p.faultCycles = MORVANTIS_TRY(integer(d, *s, "fault_cycles", 0, 100000, 0));
  } else if (plc->contains("channel_file")) {
    p.simulated = false;
    p.channelFile = besides(path, MORVANTIS_TRY(text(d, *plc, "channel_file")));
  } else {
    return mistake(d, *plc, "\"plc\": \"simulated\" or \"channel_file\" expected");
  }

  if (const JsonValue* variables = j.find("variables")) {
    if (!variables->isObject())
      return mistake(d, *variables, "\"variables\": an object of names and values expected");
    for (const JsonValue& v : variables->items())
      p.variables.emplace_back(v.key(), MORVANTIS_TRY(value(d, v)));
  }
  return p;
}

}  // namespace

// The pointer refers into `languages`, so it holds only as long as that vector is neither changed
// nor destroyed. An unknown code gives null, which the checks in read() and alarm() rely on.
const ProjectLanguage* Project::findLanguage(const std::string& code) const {
  for (const auto& l : languages)
    if (l.code == code) return &l;
  return nullptr;
}

// With a null `unknownKeys` a misspelt key fails the load. With a vector the keys gather there and
// other mistakes still fail, so the vector can have entries even when an error is returned.
Result<Project> loadProject(const std::string& path, std::vector<Error>* unknownKeys) {
  return read(path, unknownKeys);
}

Result<LanguageTexts> loadLanguage(const ProjectLanguage& language) {
  PositionedJson d = MORVANTIS_TRY(
      PositionedJson::read(language.file, "a language file", JsonSyntax::WithComments));
  const JsonValue& j = d.root();
  const JsonValue* texts = j.find("texts");
  if (!texts || !texts->isObject())
    return mistake(d, texts ? *texts : j, "\"texts\": an object of text keys and texts expected");
  // No collector is passed, so an unknown key in a language file is an error however the project
  // itself was loaded. The check covers the top level; the keys under "texts" are free.
  MORVANTIS_TRY_VOID(knownKeys(d, j, {"right_to_left", "texts"}));
  LanguageTexts loaded;
  if (const JsonValue* rtl = j.find("right_to_left")) {
    if (!rtl->isBoolean()) return mistake(d, *rtl, "\"right_to_left\": true or false expected");
    loaded.rightToLeft = rtl->boolean();
  }
  // An empty text is accepted here, unlike in the project's own settings, which go through text().
  for (const JsonValue& t : texts->items()) {
    if (!t.isString()) return mistake(d, t, "\"" + t.key() + "\": a text expected");
    loaded.setText(t.key(), t.string());
  }
  // The code comes from the project's "languages" entry; the language file itself does not state
  // one.
  loaded.code = language.code;
  return loaded;
}

}  // namespace morvantis
