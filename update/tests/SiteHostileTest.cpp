// What another site may send that the server must not take as it comes: rows
// before any stream header, and a transaction stream whose field list names
// fields the record does not have, one of them written as SQL.
#include <gtest/gtest.h>

#include "platform/comm/BlockingSocket.h"
#include "platform/comm/TcpSocket.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace comm = platform::comm;
using updtest::UpdateTest;

TEST_F(UpdateTest, SiteServerTakesOnlyWhatTheStreamsAllow) {
  comm::TcpListener probe;
  probe.listen("127.0.0.1", 0);
  const std::uint16_t port = probe.port();
  probe.close();
  Run({"G:" + std::to_string(port)});
  ASSERT_NE(main->SiteServer(), nullptr) << LogText();
  const std::size_t tran1 = Column("SELECT TRANNUM FROM TRAN1").size();

  comm::BlockingSocket peer;
  peer.setIdle([this] { loop->pumpMessages(); });
  ASSERT_EQ(peer.connect("127.0.0.1", port, "", 2000), 0);
  // Sends the bytes; the NUL-ended replies that come within `ms`.
  auto exchange = [&](const std::string& bytes, int ms) {
    EXPECT_EQ(peer.sendAll(bytes, 2000), 0);
    std::vector<std::string> replies;
    std::string partial;
    char buffer[256];
    for (long n; (n = peer.receive(buffer, sizeof buffer, ms)) > 0;)
      for (long i = 0; i < n; ++i) {
        if (buffer[i] != '\0') partial += buffer[i];
        else replies.push_back(std::exchange(partial, {}));
      }
    return replies;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"rows before any header", "\"TRANNUM\",\"MULTIPLE\"\r\n9101,0\r\n9102,0,\"S7\"\r\n", {}},
      {"unknown fields and a field name written as SQL",
       "_T02\r\n\"TRANNUM\",\"MULTIPLE\",\"STATION\",\"NOSUCH\",\"GROSSWT] = 0; DELETE FROM [TRAN1\",\"TRL2DESC\"\r\n"
       "9103,0,\"S7\",\"x\",\"1\",\"it's {a} \"\"q\"\" `007B\"\r\n_E\r\n",
       {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(c.bytes, 300), c.replies) << LogText();
  }
  EXPECT_TRUE(Column("SELECT TRANNUM FROM TRAN1 WHERE TRANNUM = 9101 Or TRANNUM = 9102").empty());
  EXPECT_EQ(Column("SELECT TRL2DESC FROM TRAN1 WHERE TRANNUM = 9103"), std::vector<std::string>{"it's {a} \"q\" {"});
  EXPECT_EQ(Column("SELECT TRANNUM FROM TRAN1").size(), tran1 + 1);
  EXPECT_TRUE(peer.isOpen());
}

}  // namespace
