/*
 * Reads the bit history or the trends of a time span from the state database on a worker and hands
 * them back as one CSV text, or an error.
 */
#include "northbound/web/web_exports.h"

#include <sstream>

#include "station/history/history_export.h"
#include "station/history/history_store.h"
#include "station/trends/trend_export.h"

namespace morvantis::web {

namespace {

// A page's download, not a copy of the database.
constexpr std::size_t kLargest = 32u << 20;

Result<std::string> csv(WebExports::Kind kind, const std::string& file, WallMicros from,
                        WallMicros to) {
  std::ostringstream out;
  if (kind == WebExports::Kind::History) {
    auto store = MORVANTIS_TRY(HistoryStore::openToRead(file));
    writeHistoryCsv(MORVANTIS_TRY(store->select("", from, to)), out);
  } else {
    auto store = MORVANTIS_TRY(TrendStore::openToRead(file));
    MORVANTIS_TRY_VOID(writeTrendCsv(*store, store->tags(), from, to, out));
  }
  std::string text = std::move(out).str();
  if (text.size() > kLargest) return Error::of("more than 32 MiB: ask for a shorter time");
  return text;
}

}  // namespace

void WebExports::make(Kind kind, WallMicros now, int minutes,
                      std::function<void(Result<std::string>)> done) {
  // Widened before multiplying: 90 minutes are 5'400'000'000 microseconds, more than 32 bits hold.
  const WallMicros from = now - static_cast<WallMicros>(minutes) * 60'000'000;
  // The path is copied and the span fixed here, so the job uses no member and waiting in the queue
  // does not shift its times.
  worker_.post([kind, file = file_, from, now, done = std::move(done)] {
    done(csv(kind, file, from, now));
  });
}

}  // namespace morvantis::web
