#include "northbound/web/http_request.h"

#include <gtest/gtest.h>

namespace morvantis::web {
namespace {

using State = HeadReading::State;

struct Case {
  const char* what;
  std::string bytes;
  State state;
  int status;
};

TEST(HttpRequest, HeadsAreReadOrRefusedWithinTheLimits) {
  const HttpLimits limits{256, 16};
  const std::string host = "Host: a\r\n";
  const Case cases[] = {
      {"incomplete", "GET / HTTP/1.1\r\n" + host, State::More, 0},
      {"incomplete beyond the limit", "GET / HTTP/1.1\r\n" + std::string(300, 'a'), State::Refused,
       431},
      {"a head beyond the limit", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n",
       State::Refused, 431},
      {"plain", "GET /app.js?x=1 HTTP/1.1\r\n" + host + "\r\n", State::Read, 0},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", State::Refused, 400},
      {"a body beyond the limit", "POST / HTTP/1.1\r\n" + host + "Content-Length: 17\r\n\r\n",
       State::Refused, 413},
      {"a body within it", "POST / HTTP/1.1\r\n" + host + "Content-Length: 16\r\n\r\n", State::Read,
       0},
      {"a length that is no number", "POST / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n",
       State::Refused, 400},
      {"chunked", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
       State::Refused, 411},
      {"a header twice", "GET / HTTP/1.1\r\n" + host + host + "\r\n", State::Refused, 400},
      {"a header without a colon", "GET / HTTP/1.1\r\n" + host + "junk\r\n\r\n", State::Refused,
       400},
      {"a target that is no path", "GET http://x/ HTTP/1.1\r\n" + host + "\r\n", State::Refused,
       400},
      {"another protocol", "GET / HTTP/2.0\r\n" + host + "\r\n", State::Refused, 505},
  };
  for (const Case& c : cases) {
    HeadReading r = readHead(c.bytes, limits);
    EXPECT_EQ(r.state, c.state) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

TEST(HttpRequest, PathQueryHeadersAndCookies) {
  HeadReading r = readHead(
      "GET /live?lang=ar HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nCookie: a=1; mv_session=xyz ;b=2\r\n"
      "ORIGIN: http://127.0.0.1:8080\r\n\r\nrest",
      HttpLimits{});
  ASSERT_EQ(r.state, State::Read);
  EXPECT_EQ(r.request.path, "/live");
  EXPECT_EQ(r.request.query, "lang=ar");
  ASSERT_NE(r.request.header("origin"), nullptr);
  EXPECT_EQ(*r.request.header("origin"), "http://127.0.0.1:8080");
  EXPECT_EQ(r.request.cookie("mv_session"), "xyz");
  EXPECT_EQ(r.request.cookie("c"), "");
  EXPECT_EQ(r.request.headSize, std::string("GET /live?lang=ar HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
                                            "Cookie: a=1; mv_session=xyz ;b=2\r\nORIGIN: "
                                            "http://127.0.0.1:8080\r\n\r\n")
                                    .size());
}

}  // namespace
}  // namespace morvantis::web
