#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace morvantis::web {

// The head of an HTTP/1.1 request as the web view reads it: bounded in
// size before anything of it is trusted, header names in lower case.
struct HttpRequest {
  std::string method, path, query;
  std::map<std::string, std::string> headers;
  std::size_t headSize = 0;  // bytes up to and with the empty line
  std::size_t contentLength = 0;

  const std::string* header(const std::string& lowerName) const;
  // A cookie of the "cookie" header, or empty.
  std::string cookie(const std::string& name) const;
};

struct HttpLimits {
  std::size_t head = 8192;  // request line and headers
  std::size_t body = 4096;
};

// What the bytes received so far make of a request: not complete yet, a
// refusal with its status, or the head read.
struct HeadReading {
  enum class State { More, Refused, Read } state = State::More;
  int status = 0;  // with Refused
  std::string why;
  HttpRequest request;
};
HeadReading readHead(const std::string& received, const HttpLimits& limits);

}  // namespace morvantis::web
