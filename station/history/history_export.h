#pragma once

#include <ostream>

#include "station/history/history_range.h"

namespace morvantis {

// One row per byte and change, the state at the range's start first:
// time,machine,byte,value,bits,received (bits from bit 7 down to bit 0).
void writeHistoryCsv(const HistoryRange& range, std::ostream& out);

// An IEEE 1364 value change dump of the range: a scope per machine and per
// byte, a one-bit wire per bit, times in microseconds from the range's start,
// x while a byte was not received or is not known.
void writeHistoryVcd(const HistoryRange& range, std::ostream& out);

}  // namespace morvantis
