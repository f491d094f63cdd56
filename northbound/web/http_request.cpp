/*
 * Reads the head of an HTTP request from the bytes received so far and gives access to its headers
 * and cookies. readHead can be called again as more bytes arrive: it reports an unfinished head, a
 * refusal with status and reason, or a finished request with its head size and body length. The
 * body itself is not read here.
 */
#include "northbound/web/http_request.h"

#include <algorithm>
#include <cctype>

namespace morvantis::web {

namespace {

// The unsigned char parameter matters, since tolower is undefined for negative values other than
// EOF.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

HeadReading refused(int status, std::string why) {
  HeadReading r;
  r.state = HeadReading::State::Refused;
  r.status = status;
  r.why = std::move(why);
  return r;
}

bool token(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

}  // namespace

// readHead stores names in lower case, so ask in lower case, as the calls here do.
const std::string* HttpRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? nullptr : &it->second;
}

// The first cookie of that exact name wins: "a=1; b=2" asked for b gives "2". An absent cookie and
// one with an empty value both give an empty string.
std::string HttpRequest::cookie(const std::string& name) const {
  const std::string* all = header("cookie");
  if (!all) return {};
  std::size_t at = 0;
  while (at <= all->size()) {
    std::size_t end = all->find(';', at);
    if (end == std::string::npos) end = all->size();
    const std::string part = trimmed(all->substr(at, end - at));
    if (auto eq = part.find('='); eq != std::string::npos && part.substr(0, eq) == name)
      return part.substr(eq + 1);
    at = end + 1;
  }
  return {};
}

HeadReading readHead(const std::string& received, const HttpLimits& limits) {
  const auto end = received.find("\r\n\r\n");
  // Without the blank line the head is unfinished, and the default reading says so; the size limit
  // applies already, so an endless head cannot grow without bound.
  if (end == std::string::npos)
    return received.size() > limits.head ? refused(431, "request head too large") : HeadReading{};
  if (end + 4 > limits.head) return refused(431, "request head too large");
  HeadReading r;
  HttpRequest& q = r.request;
  q.headSize = end + 4;
  std::size_t at = received.find("\r\n");
  const std::string line = received.substr(0, at);
  const auto s1 = line.find(' ');
  const auto s2 = line.rfind(' ');
  // Equal positions mean a single space, as in "GET /", where the version is missing.
  if (s1 == std::string::npos || s2 == s1) return refused(400, "malformed request line");
  q.method = line.substr(0, s1);
  std::string target = line.substr(s1 + 1, s2 - s1 - 1);
  if (line.substr(s2 + 1) != "HTTP/1.1" && line.substr(s2 + 1) != "HTTP/1.0")
    return refused(505, "HTTP/1.1 expected");
  if (!token(q.method) || target.empty() || target[0] != '/')
    return refused(400, "malformed request line");
  if (auto qm = target.find('?'); qm != std::string::npos) {
    q.query = target.substr(qm + 1);
    target.resize(qm);
  }
  q.path = target;
  at += 2;
  // The last header's line end is the first half of the blank line, so the bound is end + 2 and
  // the find below always succeeds.
  while (at < end + 2) {
    const auto next = received.find("\r\n", at);
    const std::string h = received.substr(at, next - at);
    at = next + 2;
    const auto colon = h.find(':');
    // The token check refuses an empty name, a space before the colon as in "Host : x", and
    // continuation lines that begin with a space.
    if (colon == std::string::npos || !token(h.substr(0, colon)))
      return refused(400, "malformed header");
    std::string name = lower(h.substr(0, colon));
    std::string value = trimmed(h.substr(colon + 1));
    // One value per name: a second Host or Content-Length could mean two things.
    if (!q.headers.emplace(name, value).second) return refused(400, "header " + name + " twice");
  }
  if (q.header("transfer-encoding")) return refused(411, "a Content-Length expected");
  if (const std::string* cl = q.header("content-length")) {
    // Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so stoul cannot
    // throw.
    if (cl->empty() || cl->size() > 9 || cl->find_first_not_of("0123456789") != std::string::npos)
      return refused(400, "malformed Content-Length");
    q.contentLength = std::stoul(*cl);
    if (q.contentLength > limits.body) return refused(413, "request body too large");
  }
  // Host is required of HTTP/1.0 requests too.
  if (!q.header("host")) return refused(400, "no Host header");
  r.state = HeadReading::State::Read;
  return r;
}

}  // namespace morvantis::web
