// Item V (the keys of VEH and INP against the settings) and item E (a mail
// with files through the mail library, to the loopback mail server).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dao/Recordset.h"
#include "tools/mailsim/MailServer.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace dao = platform::dao;
namespace win = platform::win;
using updtest::UpdateTest;

// Gives the fields of the index named PrimaryKey in their key order. A table without such an index
// gives an empty list, so comparing with a full list also shows that the key exists.
std::vector<std::string> KeyOf(dao::Database& db, const char* table) {
  std::vector<std::string> fields;
  for (const dao::IndexDef& index : db.indexes(table))
    if (index.name == "PrimaryKey")
      for (const auto& f : index.fields) fields.push_back(f.name);
  return fields;
}

TEST_F(UpdateTest, PrimaryKeysFollowTheSettings) {
  std::vector<std::string> vehBefore;
  Exec([&](dao::Database& db) { vehBefore = KeyOf(db, "VEH"); });
  // Pins the starting key, so that ACTID in front of ID further down can only come from the
  // rebuild.
  ASSERT_EQ(vehBefore, std::vector<std::string>{"ID"});
  Run({"/V"});
  EXPECT_TRUE(loop->headless()->asked().empty());  // the default keys match

  // Vehicles of accounts: the question once, Yes rebuilds it.
  Exec([](dao::Database& db) {
    auto rs = db.openRecordset("CFG");
    rs->edit();
    rs->setValue("ACCTVEH", 1);
    rs->update();
  });
  Run({});
  // Answers are used up in the order of the questions: Yes goes to VEH, whose key is rebuilt, and
  // No to INP, whose key stays. With ACCTVEH at 1 both keys differ from the settings, hence two
  // questions.
  loop->headless()->queueAnswers({msgbox::IdYes, msgbox::IdNo});
  main->send(win::WM_COMMAND, updcmd::NextItem);  // no items: the run ends at once
  main->VerifyPrimaryKeys();
  std::vector<std::string> veh, inp;
  Exec([&](dao::Database&) {});
  main->Database().close();
  Exec([&](dao::Database& db) {
    veh = KeyOf(db, "VEH");
    inp = KeyOf(db, "INP");
  });
  EXPECT_EQ(veh, (std::vector<std::string>{"ACTID", "ID"}));
  EXPECT_EQ(inp, (std::vector<std::string>{"VEHID", "MULTIPLE"}));  // answered No: left
  EXPECT_EQ(loop->headless()->asked().size(), 2u);

  // A table without a key gets one without a question.
  Exec([](dao::Database& db) { db.deleteIndex("INP", "PrimaryKey"); });
  Run({"/V"});
  EXPECT_TRUE(loop->headless()->asked().empty());
  main->Database().close();
  Exec([&](dao::Database& db) { inp = KeyOf(db, "INP"); });
  // ACCTVEH is still 1 from above, so the new key starts with ACTID, unlike the one that the No
  // had left in place.
  EXPECT_EQ(inp, (std::vector<std::string>{"ACTID", "VEHID", "MULTIPLE"}));
  EXPECT_EQ(PrimaryKeyFields(40, 1, 2), (std::vector<std::string>{"TRANNUM", "MULTIPLE"}));
}

// Three mail items run, but only two reach the server: the second names a password file that
// others may read and is refused before any session. messages[1] therefore belongs to the third
// item.
TEST_F(UpdateTest, AMailWithFilesAndItsPasswordFile) {
  mailsim::MailServer server;
  ASSERT_EQ(server.start(), 0);
  const std::string file = (folder->root / "VEH.ASC").string();
  std::ofstream(file) << "\"ID\"\r\n\"V1\"\r\n";
  const std::string open = (folder->root / "open.pw").string(), closed = (folder->root / "closed.pw").string();
  std::ofstream(open) << "secret\n";
  std::ofstream(closed) << "secret\n";
  // Both password files hold the same text, so the read right for others is the only thing that
  // can make the outcomes differ. Replacing the whole mode keeps the umask of the test run out of
  // it.
  fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, fs::perm_options::replace);
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // The two addresses are joined by a semicolon because commas part the fields of the item.
  const std::string to = "to@site.example;copy@site.example";
  const std::string port = std::to_string(server.port());
  Run({"/E:127.0.0.1," + port + ",from@site.example," + to + ",," + file + ",%20and%20more,,,0",
       "/E:127.0.0.1," + port + ",from@site.example," + to + ",," + file + ",,user,@" + open + ",2",
       "/E:127.0.0.1," + port + ",from@site.example," + to + ",," + file + ",,user,@" + closed + ",1"});
  ASSERT_TRUE(server.waitSessions(2, 10000));
  // The bodies with the soft line breaks of quoted-printable taken out.
  std::vector<std::string> messages;
  for (std::string m : server.messages()) {
    // Quoted-printable cuts long lines with "=\r\n", which could fall inside the file path and
    // hide it from the searches below. Taking out the three characters turns "VEH=\r\n.ASC" back
    // into "VEH.ASC".
    for (std::size_t at; (at = m.find("=\r\n")) != std::string::npos;) m.erase(at, 3);
    messages.push_back(m);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Attached file(s) [" + file + "]. and more"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("VEH.ASC"), std::string::npos);
  EXPECT_NE(messages[1].find("Attached file(s) [" + file + "]."), std::string::npos) << messages[1];
  const std::string log = LogText();
  EXPECT_NE(log.find("Sending e-mail: Server [127.0.0.1] From [from@site.example] To [" + to + "] File [" + file + "]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Sending e-mail result code [1]"), std::string::npos);
  EXPECT_NE(log.find("readable by others: no mail sent"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // The password field is masked in the log even for the refused item, the one that ends in 2.
  EXPECT_NE(log.find("user,********,2"), std::string::npos);
}

}  // namespace
