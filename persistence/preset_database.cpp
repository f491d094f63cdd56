// The preset table of the module MService and the preset database behind it.
#include "persistence/preset_database.h"

#include <filesystem>

#include "module/module_base.h"
#include "module/procedure.h"
#include "platform/value.h"

namespace morvantis {

namespace {

constexpr const char* kAbfrage = "SELECT PRESET_DEFS.* FROM PRESET_DEFS";
constexpr const char* kAlle = "alle";

// An ordinary file: no folder, no hidden file. A test that cannot be made
// (a malformed name, no access to a folder on the way) is a failure.
bool gewoehnlicheDatei(const std::string& pfad) {
  if (pfad.find('\0') != std::string::npos)
    throw Failure(failures::kFileNotFound, "Bad file name '" + pfad + "'");
  std::error_code fehler;
  const auto status = std::filesystem::status(pfad, fehler);
  if (fehler && status.type() != std::filesystem::file_type::not_found)
    throw Failure(failures::kFileNotFound,
                  "The file '" + pfad + "' cannot be tested: " + fehler.message());
  if (status.type() != std::filesystem::file_type::regular) return false;
  const std::string name = std::filesystem::path(pfad).filename().string();
  return name.empty() || name[0] != '.';
}

// A column's value through its member's conversion; a failure names the column.
template <typename F>
auto umgewandelt(const Recordset& rs, const char* spalte, F&& umwandeln) {
  const Value v = rs.field(spalte);
  try {
    return umwandeln(v);
  } catch (Failure& f) {
    f.description += " (column " + std::string(spalte) + ")";
    throw;
  }
}
double zahl(const Recordset& rs, const char* spalte) {
  return umgewandelt(rs, spalte, [](const Value& v) { return v.toDouble(); });
}
std::int16_t ganzzahl(const Recordset& rs, const char* spalte) {
  return umgewandelt(rs, spalte, [](const Value& v) { return v.toInt16(); });
}
std::string text(const Recordset& rs, const char* spalte) {
  return umgewandelt(rs, spalte, [](const Value& v) { return v.toString(); });
}

bool gleicherWert(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a.toString() == b.toString();
}

// The row a bookmark found is the row the entry was loaded from.
void pruefeZeile(const Recordset& rs, const PresetDef& e) {
  const Value maschine = rs.field("machine_type");
  const Value name = rs.field("var_name");
  if (gleicherWert(maschine, Value(e.row_machine_type)) && gleicherWert(name, e.row_var_name))
    return;
  auto zeige = [](const Value& v) { return v.isNull() ? std::string("Null") : v.toString(); };
  throw Failure(failures::kDatabase, "The row " + std::to_string(*e.bookmark) +
                                         " of PRESET_DEFS (" + e.row_machine_type + ", " +
                                         zeige(e.row_var_name) +
                                         ") changed since it was loaded: it now holds (" +
                                         zeige(maschine) + ", " + zeige(name) + "); not written");
}

Failure tabelleVoll(const std::string& maschine, int ueberzaehlig) {
  return Failure(failures::kIndexOutOfBounds,
                 std::to_string(ueberzaehlig) + " more rows of PRESET_DEFS match machine '" +
                     maschine + "' than the preset table holds; only the first " +
                     std::to_string(PresetDatabase::kMaxEintraege) + " are loaded");
}

}  // namespace

std::unique_ptr<Database> PresetDatabase::oeffnen(const std::string& datei) {
  DatabaseEngine& engine = modul_.datenbank();
  return engine.OpenDatabase(engine.opensFiles() ? HoleDateiNamen(datei) : datei);
}

std::string PresetDatabase::HoleDateiNamen(const std::string& name) {
  Procedure p("HoleDateiNamen", modul_);
  std::string voll;
  // 1.
  p.step([&] { voll = modul_.dienste().PfadHolen(name); });
  // 2.
  if (p.when([&] { return gewoehnlicheDatei(voll); })) return voll;
  // 3.
  p.step([&] { modul_.wirt().messageBox("File '" + voll + "' can not be loaded !", ""); });
  return {};
}

std::int16_t PresetDatabase::INI_Datenbank_Einlesen(const std::string& datei,
                                                    const std::string& maschine,
                                                    const std::string& auswahl) {
  Procedure p("INI_Datenbank_Einlesen", modul_);
  std::unique_ptr<Database> db;
  std::unique_ptr<Recordset> rs;
  // 1. A database that cannot be opened ends the load with no entries.
  if (!p.step([&] {
        db = oeffnen(datei);
        rs = db->OpenRecordset(kAbfrage);
      })) {
    presetAnzahl = 0;
    return 0;
  }
  // 2.
  std::int16_t anzahl = 0;
  int ueberzaehlig = 0;
  // 3.
  while (!p.when([&] { return rs->EOF_(); })) {
    // 3.1 Null never matches.
    auto gleich = [&](const char* name, const std::string& text) {
      const Value v = rs->field(name);
      return !v.isNull() && v.toString() == text;
    };
    if (p.when([&] {
          return gleich("machine_type", maschine) &&
                 (auswahl == kAlle || gleich("var_name", auswahl));
        })) {
      // 3.2 Rows beyond the table's size are counted for one report, not stored.
      if (anzahl == kMaxEintraege) {
        ++ueberzaehlig;
      } else {
        ++anzahl;
        PresetDef& e = presetTabelle[static_cast<std::size_t>(anzahl)];
        p.step([&] { e.bookmark = rs->bookmark(); });
        e.row_machine_type = maschine;
        p.step([&] { e.row_var_name = rs->field("var_name"); });
        p.step([&] { e.abs_max = zahl(*rs, "abs_max"); });
        p.step([&] { e.abs_min = zahl(*rs, "abs_min"); });
        p.step([&] { e.offset_or_bitno = ganzzahl(*rs, "offset_or_bitno"); });
        p.step([&] { e.Max = zahl(*rs, "Max"); });
        p.step([&] { e.Min = zahl(*rs, "Min"); });
        p.step([&] { e.Pass = ganzzahl(*rs, "Pass"); });
        p.step([&] { e.var_name = text(*rs, "var_name"); });
      }
    }
    // 3.3 A row that cannot be left ends the walk.
    if (!p.step([&] { rs->MoveNext(); })) break;
  }
  if (ueberzaehlig > 0) p.report(tabelleVoll(maschine, ueberzaehlig));
  // 4.
  presetAnzahl = anzahl;
  // 5.
  rs.reset();
  p.step([&] { db->Close(); });
  db.reset();
  return anzahl;
}

std::int16_t PresetDatabase::INI_Daten_Lesen(const std::string& name, std::int16_t offset) {
  Procedure p("INI_Daten_Lesen", modul_);
  std::int16_t treffer = -1;
  for (std::int16_t i = 1; i <= presetAnzahl; ++i) {
    const PresetDef& e = presetTabelle[static_cast<std::size_t>(i)];
    if (equalsIgnoringAsciiCase(e.var_name, name) && e.offset_or_bitno == offset) treffer = i;
  }
  return treffer;
}

void PresetDatabase::INI_Datenbank_Schreiben(const std::string& datei, const std::string& auswahl) {
  Procedure p("INI_Datenbank_Schreiben", modul_);
  std::unique_ptr<Database> db;
  std::unique_ptr<Recordset> rs;
  // 1. The whole save is one transaction: a crash leaves the rows as they
  // were. Waiting for another program's lock belongs to opening.
  if (!p.step([&] {
        db = oeffnen(datei);
        db->BeginTrans();
        rs = db->OpenRecordset(kAbfrage);
      }))
    return;
  // 2.
  while (!p.when([&] { return rs->EOF_(); }))
    if (!p.step([&] { rs->MoveNext(); })) break;
  // 3.
  for (std::int16_t i = 1; i <= presetAnzahl; ++i) {
    const PresetDef& e = presetTabelle[static_cast<std::size_t>(i)];
    if (!p.when([&] { return equalsIgnoringAsciiCase(e.var_name, auswahl) || auswahl == kAlle; }))
      continue;
    // 3.1 An entry whose row is gone, or whose key now finds another row,
    // is reported once and not written.
    if (!p.step([&] {
          if (!e.bookmark)
            throw Failure(failures::kDatabase,
                          "Entry " + std::to_string(i) + " has no database row");
          rs->moveToBookmark(*e.bookmark);
          pruefeZeile(*rs, e);
        }))
      continue;
    // 3.2
    p.step([&] { rs->Edit(); });
    // 3.3
    p.step([&] { rs->setField("abs_max", Value::number(e.abs_max)); });
    p.step([&] { rs->setField("abs_min", Value::number(e.abs_min)); });
    p.step([&] { rs->setField("offset_or_bitno", Value::integer(e.offset_or_bitno)); });
    p.step([&] { rs->setField("Max", Value::number(e.Max)); });
    p.step([&] { rs->setField("Min", Value::number(e.Min)); });
    p.step([&] { rs->setField("Pass", Value::integer(e.Pass)); });
    // 3.4
    p.step([&] { rs->Update(); });
  }
  // 4. Rows that failed are reported; the others are stored together.
  rs.reset();
  p.step([&] { db->CommitTrans(); });
  p.step([&] { db->Close(); });
  db.reset();
}

}  // namespace morvantis
