// Event rows as the operator reads them: each kind's row from the facts the
// event list keeps, every word from a language key (shown here as {key}),
// set values by their captions, the system's detail in brackets.
#include <gtest/gtest.h>

#include "hosts/hmi/event_words.h"

namespace morvantis::hmi::test {
namespace {

using Kind = Event::Kind;

EventWords keyed() {
  EventWords w;
  w.text = [](const char* key, const char*) { return QStringLiteral("{%1}").arg(key); };
  w.captionOf = [](const std::string& tag) {
    if (tag == "mM1_st_ein_soll_1" || tag == "Ch1.M1_T_status<.mM1_st_ein_soll_1>")
      return QStringLiteral("Inputs, byte 1");
    if (tag == "mM1_st_aus_soll_2") return QStringLiteral("Outputs, byte 2");
    return QString();
  };
  return w;
}

TEST(EventWords, EachKindsRowNamesWhatTheOperatorSees) {
  struct Case {
    Kind kind;
    std::string source, text, line;
  } cases[] = {
      {Kind::Write, "mM1_st_ein_soll_1", "10 \u2192 20", "Inputs, byte 1: 10 \u2192 20"},
      // A row kept before the field moved to the source says it once.
      {Kind::Write, "mM1_st_ein_soll_1", "mM1_st_ein_soll_1: 10 \u2192 20",
       "Inputs, byte 1: 10 \u2192 20"},
      {Kind::Write, "mM1_st_ein_soll_1", "10 \u2192 20  (Writing failed: refused)",
       "Inputs, byte 1: 10 \u2192 20  {event_not_written}  [Writing failed: refused]"},
      // A refused transfer: one row, its fields listed.
      {Kind::Write, "mM1_st_ein_soll_1, mM1_st_aus_soll_2", "  (PLC M1: Connection refused)",
       "Inputs, byte 1; Outputs, byte 2: {event_not_written}  [PLC M1: Connection refused]"},
      {Kind::Limit, "Ch1.M1_T_status<.mM1_st_ein_soll_1>", "Min: 10 \u2192 20",
       "Inputs, byte 1: {min}: 10 \u2192 20"},
      {Kind::Limit, "Ch1.M1_T_status<.mM1_st_ein_soll_1>",
       "Max: 200 \u2192 300  (refused: Min above Max)",
       "Inputs, byte 1: {max}: 200 \u2192 300  {event_refused}: Min above Max"},
      {Kind::SignIn, "anna", "sign-in", "anna: {event_signed_in}"},
      {Kind::SignIn, "anna", "failed sign-in: wrong name or PIN",
       "anna: {event_failed_sign_in}: {event_wrong_pin}"},
      {Kind::SignIn, "anna", "failed sign-in: locked out",
       "anna: {event_failed_sign_in}: {event_while_locked}"},
      {Kind::SignIn, "anna", "lock-out: 60 s", "anna: {event_lock_out}  [60 s]"},
      {Kind::SignIn, "anna", "lock-out ended", "anna: {event_lock_out_ended}"},
      {Kind::SignIn, "anna", "idle sign-out", "anna: {event_idle_sign_out}"},
      {Kind::Link, "M1 (127.0.0.1:1502)", "Connection refused",
       "M1 (127.0.0.1:1502): {event_link_lost}  [Connection refused]"},
      {Kind::Alarm, "Ch1.x", "Temperatur zu hoch", "Temperatur zu hoch"},
  };
  const EventWords w = keyed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Event e;
    e.kind = c.kind;
    e.source = c.source;
    e.text = c.text;
    EXPECT_EQ(w.line(e, c.text).toStdString(), c.line);
  }
}

}  // namespace
}  // namespace morvantis::hmi::test
