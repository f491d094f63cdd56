#pragma once

#include <string>

namespace morvantis {

// The one statement that counts a failed sign-in on both engines, with
// parameters name, now (ms), the rule's count and its length (ms).
// `marker` is how the engine numbers parameters: '$' or '?'.
std::string recordFailureSql(char marker);

}  // namespace morvantis
