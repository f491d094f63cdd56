/*
 * Folds samples into aggregate buckets for TrendStore and matches tag names against wildcard
 * patterns for trendTags; neither function keeps state.
 */
#include "station/trends/trend_sample.h"

#include <algorithm>

namespace morvantis {

void fold(TrendBucket& b, const TrendSample& s) {
  ++b.samples;
  // A bad sample is counted in samples but leaves min, max and good alone.
  if (!s.good) {
    b.last.reset();
    return;
  }
  ++b.good;
  b.min = b.min ? std::min(*b.min, s.value) : s.value;
  b.max = b.max ? std::max(*b.max, s.value) : s.value;
  b.last = s.value;
}

bool trendPatternMatches(const std::string& pattern, const std::string& name) {
  // Iterative with one back-track point: linear for the patterns a project writes.
  std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // The last star takes one more character and the rest is tried again: a*c against abbc grows
      // it to bb.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace morvantis
