/*
 * Turns stored events into the words an operator reads. line() joins source(), which swaps tags
 * for captions, with what(), which rewords the stored text by the event's kind. Sign-in texts are
 * matched against a table of fixed actions, and writes and limits are first taken apart by
 * changeOf(). Text that matches nothing known is shown as it was stored, so a row is not lost for
 * want of a translation.
 */
#include "hosts/hmi/event_words.h"

#include <QStringList>

namespace morvantis::hmi {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// "7 → 20  (why)" as kept for a write or a limit: the values and the reason.
struct Change {
  QString field, values, reason;
};

// Takes the text apart from the back. "Min: 7 → 20  (refused: too high)" first gives up the reason
// "refused: too high", then the field "Min", and leaves the values "7 → 20". The reason has to go
// first, because the ": " inside it would otherwise be taken for the end of a field name when the
// text has none.
Change changeOf(QString text, const QString& source) {
  Change c;
  const qsizetype why = text.indexOf(QStringLiteral("  ("));
  if (why >= 0) {
    c.reason = text.mid(why + 3);
    if (c.reason.endsWith(QLatin1Char(')'))) c.reason.chop(1);
    text.truncate(why);
  }
  // Rows kept before the field moved to the source repeat it first.
  const qsizetype colon = text.indexOf(QStringLiteral(": "));
  if (colon >= 0) {
    c.field = text.left(colon);
    if (c.field == source) c.field.clear();
    text = text.mid(colon + 2);
  }
  c.values = text;
  return c;
}

}  // namespace

QString EventWords::source(const Event& e) const {
  if ((e.kind != Event::Kind::Write && e.kind != Event::Kind::Limit) || !captionOf)
    return q(e.source);
  // A refused transfer names each of its fields.
  QStringList fields;
  // A single tag comes out of the split as a list of one, so both cases share this loop; a tag
  // without a caption stands for itself.
  for (const QString& tag : q(e.source).split(QStringLiteral(", "))) {
    const QString c = captionOf(tag.toStdString());
    fields << (c.isEmpty() ? tag : c);
  }
  return fields.join(QStringLiteral("; "));
}

QString EventWords::what(const Event& e, const std::string& stored) const {
  const QString s = q(stored);
  switch (e.kind) {
    case Event::Kind::Alarm:
    case Event::Kind::Report:
    case Event::Kind::Message:
      return s;
    case Event::Kind::Link:
      // The channel's reason is the maintainer's.
      return text("event_link_lost", "Link lost") +
             (s.isEmpty() ? QString() : QStringLiteral("  [") + s + QLatin1Char(']'));
    case Event::Kind::SignIn: {
      struct Word {
        const char* action;
        const char* key;
        const char* fallback;
      };
      static constexpr Word words[] = {
          {"failed sign-in", "event_failed_sign_in", "sign-in refused"},
          {"idle sign-out", "event_idle_sign_out", "signed out after idle time"},
          {"sign-out", "event_sign_out", "signed out"},
          {"sign-in", "event_signed_in", "signed in"},
          {"lock-out ended", "event_lock_out_ended", "lock-out ended"},
          {"lock-out", "event_lock_out", "locked out"},
      };
      for (const Word& w : words) {
        const QString a = QString::fromLatin1(w.action);
        // The whole action or the action followed by ": " must match, so "lock-out" does not claim
        // "lock-out ended" and the table's order does not matter.
        if (s != a && !s.startsWith(a + QStringLiteral(": "))) continue;
        QString out = text(w.key, w.fallback);
        // Skips the action and its ": ". When the text is the action alone this starts past the
        // end, and mid() gives an empty reason.
        const QString why = s.mid(a.size() + 2);
        if (why == QStringLiteral("wrong name or PIN"))
          out += QStringLiteral(": ") + text("event_wrong_pin", "wrong name or PIN");
        else if (why == QStringLiteral("locked out"))
          out += QStringLiteral(": ") + text("event_while_locked", "while locked out");
        else if (!why.isEmpty())
          out += QStringLiteral("  [") + why + QLatin1Char(']');
        return out;
      }
      return s;
    }
    case Event::Kind::Write:
    case Event::Kind::Limit: {
      // Compared with the stored tag, not its caption, since older rows repeat the tag.
      const Change c = changeOf(s, q(e.source));
      static constexpr struct {
        const char* kept;
        const char* key;
      } limitFields[] = {{"Min", "min"}, {"Max", "max"}, {"Pass", "pass"}};
      QString field = c.field;
      for (const auto& f : limitFields)
        if (field == QString::fromLatin1(f.kept)) field = text(f.key, f.kept);
      QString out = field.isEmpty() ? c.values : field + QStringLiteral(": ") + c.values;
      if (!out.isEmpty()) out += QStringLiteral("  ");
      if (!c.reason.isEmpty()) {
        // A refused limit says why in the station's words already.
        const QString refused = QStringLiteral("refused: ");
        if (c.reason.startsWith(refused))
          out += text("event_refused", "refused") + QStringLiteral(": ") +
                 c.reason.mid(refused.size());
        else
          out += text("event_not_written", "not written") + QStringLiteral("  [") + c.reason +
                 QLatin1Char(']');
      }
      // Drops the two spaces set after the values when no reason followed.
      return out.trimmed();
    }
  }
  return s;
}

QString EventWords::line(const Event& e, const std::string& stored) const {
  const QString w = what(e, stored);
  const QString who = source(e);
  if (who.isEmpty() || e.kind == Event::Kind::Alarm) return w;
  return who + QStringLiteral(": ") + w;
}

}  // namespace morvantis::hmi
