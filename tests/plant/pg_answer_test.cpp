// A server that stops answering in the middle of a link (its backend
// process stopped, the socket still open): a statement waits no longer than
// the statement timeout and the margin, and the link then counts as gone,
// so that the station goes on from its copy and connects anew.
#include <gtest/gtest.h>
#include <signal.h>

#include "pg_server.h"
#include "plant/postgresql/pg_connection.h"

namespace morvantis::test {
namespace {

TEST(PgAnswer, AStatementTheServerNeverAnswersEndsAndTheLinkCountsAsGone) {
  PgServer& server = PgServer::shared();
  const std::string db = server.createDatabase();
  auto c = PgConnection::connect(server.conninfo(db));
  ASSERT_TRUE(c) << c.error().text();
  auto backend = (*c)->query("SELECT pg_backend_pid()");
  ASSERT_TRUE(backend) << backend.error().text();
  const auto pid = static_cast<pid_t>(backend->rows.at(0).at(0).toDouble());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  auto unanswered = (*c)->query("SELECT 1");
  ::kill(pid, SIGCONT);
  ASSERT_FALSE(unanswered);
  EXPECT_NE(unanswered.error().text().find("no answer within"), std::string::npos)
      << unanswered.error().text();
  EXPECT_FALSE((*c)->alive());
  // A statement on a link that counts as gone is refused at once, naming it.
  auto refused = (*c)->query("SELECT 1");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("lost the link"), std::string::npos)
      << refused.error().text();
  auto again = PgConnection::connect(server.conninfo(db));
  ASSERT_TRUE(again) << again.error().text();
  auto one = (*again)->query("SELECT 1");
  ASSERT_TRUE(one) << one.error().text();
  EXPECT_EQ(one->rows.size(), 1u);
  again->reset();
  c->reset();
  server.dropDatabase(db);
}

}  // namespace
}  // namespace morvantis::test
