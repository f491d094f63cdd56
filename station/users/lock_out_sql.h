#pragma once

#include <string>

namespace morvantis {

// The one statement that counts a failed sign-in on both engines, with
// parameters name, now (ms), the rule's count, its length (ms) and the
// time before which a lock-out counts as ended (ms; now, where now is trusted).
// `marker` is how the engine numbers parameters: '$' or '?'.
std::string recordFailureSql(char marker);

}  // namespace morvantis
