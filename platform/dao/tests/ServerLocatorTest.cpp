/*
 * Checks how a server locator's text becomes a ServerLocator and back, without connecting to a
 * server. A table runs each text through the parser and, where it is accepted, through the
 * formatter, the TLS mode and the parser again. A separate test covers the user a locator leaves
 * out.
 */
#include <gtest/gtest.h>

#include "platform/dao/Server.h"
#include "platform/sys/SystemInfo.h"

using namespace platform::dao;

TEST(ServerLocator, ParsesAndFormats) {
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;  // formatServerLocator of the result
    // With no TLS setting the mode is "prefer"; an sslrootcert alone raises it to "verify-full",
    // so the canonical text leaves that sslmode out.
    const char* sslMode;
  } cases[] = {
      {"pgsql:host=db1;port=5433;dbname=halvik;user=station", true,
       "pgsql:host=db1;port=5433;dbname=halvik;user=station", "prefer"},
      {"PGSQL: DBNAME = halvik ; HOST=10.0.0.5 ;user=st;", true, "pgsql:host=10.0.0.5;port=5432;dbname=halvik;user=st",
       "prefer"},
      {"pgsql:host=h;dbname=d;user=u;sslmode=require", true, "pgsql:host=h;port=5432;dbname=d;user=u;sslmode=require",
       "require"},
      {"pgsql:host=h;dbname=d;user=u;sslrootcert=/etc/ca.pem", true,
       "pgsql:host=h;port=5432;dbname=d;user=u;sslrootcert=/etc/ca.pem", "verify-full"},
      {"pgsql:host=h;dbname=d;user=u;sslmode=verify-full;sslrootcert=/c", true,
       "pgsql:host=h;port=5432;dbname=d;user=u;sslrootcert=/c", "verify-full"},
      {"pgsql:host=h;dbname=d;user=u;sslmode=verify-full", false, "", ""},  // nothing to check against
      {"pgsql:host=h;dbname=d;sslmode=disable", false, "", ""},
      {"pgsql:dbname=d", false, "", ""},
      {"pgsql:host=h", false, "", ""},
      {"pgsql:host=h;dbname=d;port=0", false, "", ""},
      {"pgsql:host=h;dbname=d;port=65536", false, "", ""},
      {"pgsql:host=h;dbname=d;port=54x", false, "", ""},
      {"pgsql:host=h;dbname=d;host=i", false, "", ""},
      {"pgsql:host=h;dbname=d;password=x", false, "", ""},  // a password never rides in a locator
      {"pgsql:host=h;dbname", false, "", ""},
      {"/srv/halvik/QETDATA.MDB", false, "", ""},
  };
  for (const Case& c : cases) {
    auto l = parseServerLocator(c.text);
    ASSERT_EQ(l.has_value(), c.ok) << c.text;
    // The prefix alone decides here: "pgsql:host=h" counts as a server locator although it fails
    // to parse for want of a dbname.
    EXPECT_EQ(isServerLocator(c.text), std::string_view(c.text).substr(0, 6) == "pgsql:" ||
                                           std::string_view(c.text).substr(0, 6) == "PGSQL:")
        << c.text;
    if (!l) continue;
    EXPECT_EQ(formatServerLocator(*l), c.canonical) << c.text;
    EXPECT_EQ(l->sslMode(), c.sslMode) << c.text;
    // Shows only that the canonical text is accepted again; the fields are not compared.
    EXPECT_EQ(parseServerLocator(formatServerLocator(*l)).has_value(), true) << c.text;
  }
}

// The expected name is read at run time, so the test holds under whichever account runs it.
TEST(ServerLocator, UserDefaultsToTheRealUser) {
  auto l = parseServerLocator("pgsql:host=h;dbname=d");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->user, platform::sys::realUserName());
  EXPECT_EQ(describeServer(*l), "d on h:5432");
}
