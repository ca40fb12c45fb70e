// The operator login window over the default database: the login cases,
// the stored hash of a legacy clear password, and what the window shows.
#include <algorithm>

#include "platform/sys/DefaultPassword.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/ui/TextEdit.h"
#include "station/windows/LoginWindow.h"
#include "common/records/OperatorPassword.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;

// Each test drives the login window as an operator would: fill the form, post OK, then read the
// outcome from the posted commands, the message boxes in host.shown, the log rows and
// StationGlobals(). The window works on oper and prof, which it reaches through objects, so a test
// can look at the very records a login loaded or cleared. Form(), Enter() and Focused()
// dereference view and need Open() first.
class LoginTest : public WindowTest {
 protected:
  LoginTest() {
    oper = std::make_unique<CTblData>(&db, "OPER");
    oper->Init(55);
    prof = std::make_unique<CTblData>(&db, "OPPROF");
    prof->Init(60);
    objects.pOper = oper.get();
    objects.pProfile = prof.get();
  }
  // The window goes first, while the records behind objects and the main window it was opened
  // under still exist.
  ~LoginTest() override { view.reset(); }
  // passw is handed on as given: a caller hashes it first, or passes clear text to make an older
  // row.
  void AddOperator(const std::string& id, const std::string& passw, const std::string& profile) {
    CTblData row(&db, "OPER");
    row.Init(55);
    row.SetStr("ID", id);
    row.SetStr("NAME", id + " name");
    row.SetStr("PASSW", passw);
    row.SetStr("PROF", profile);
    std::string change;
    ASSERT_TRUE(row.AddNew(nullptr, change, true));
  }
  // Reads through a record of its own, so the answer comes from the table and not from what a
  // login left in oper.
  std::string StoredPassword(const std::string& id) {
    CTblData row(&db, "OPER");
    row.Init(55);
    row.Load("[ID] = '" + id + "'");
    return row.GetStr("PASSW");
  }
  void Open() {
    view = OpenLoginWindow(objects, main->clientRect(), main.get());
    ASSERT_NE(view, nullptr);
    Settle();
  }
  CDspList& Form() { return *ViewDspList(*view); }
  // OK is posted, not called, so Settle() has to run before a caller can check what the login did.
  void Enter(const std::string& id, const std::string& passw) {
    Form().SetStr("ID", id);
    Form().SetStr("PASSW", passw);
    view->post(win::WM_COMMAND, ID_VIEW_OK);
    Settle();
  }
  // A field that is no CDspString, or has no edit control, counts as not focused.
  bool Focused(const std::string& field) {
    auto* f = dynamic_cast<CDspString*>(Form().FindField(field));
    return f && f->GetEdit() && f->GetEdit()->hasFocus();
  }

  std::unique_ptr<CTblData> oper, prof;
  CStationObjects objects;
  std::unique_ptr<CLoginWindow> view;
};

// The cases share one database and one log, and their order matters: the second OLD row checks the
// hash that the first OLD login stored in place of the clear password.
TEST_F(LoginTest, CasesOfTheLoginCheck) {
  AddOperator("AB", operpw::Hash("Secret-1"), "SUPER");
  AddOperator("NOPROF", operpw::Hash("pw"), "GONE");
  AddOperator("OLD", "legacy", "SUPER");
  AddOperator("Q'X", operpw::Hash("pw"), "SUPER");
  enum Outcome { LoggedIn, Invalid, FocusId, FocusPassw, NoProfile };
  struct Case {
    const char* id;
    const char* passw;
    Outcome outcome;
  } cases[] = {
      {"AB", "Secret-1", LoggedIn},
      {"ab", "Secret-1", Invalid},            // the database matches, the exact ID does not
      {"AB", "secret-1", Invalid},            // a password is exact
      {"AB", "Secret-1 ", Invalid},
      {"AB' Or '1'='1", "Secret-1", Invalid},  // a quote stays part of the ID
      {"Q'X", "pw", LoggedIn},
      {"", "Secret-1", FocusId},
      {"AB", "", FocusPassw},
      {"NOPROF", "pw", NoProfile},
      {"OLD", "legacy", LoggedIn},            // a clear password of an older row
      {"OLD", "legacy", LoggedIn},            // ... and after its hash replaced it
      {"OLD", "wrong", Invalid},
  };
  // The log keeps growing over the cases, so it is compared with a running total: 2 after Q'X,
  // still 2 after the three cases that follow it, 4 after both OLD logins.
  int logins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.passw);
    Open();
    host.shown.clear();
    main->commands.clear();
    // A login leaves pProfile set. Without this reset a later LoggedIn case could pass on the old
    // pointer, and NoProfile would fail.
    StationGlobals().pProfile = nullptr;
    Enter(c.id, c.passw);
    const std::vector<int> cmds = Commands();
    const int posted = static_cast<int>(std::count(cmds.begin(), cmds.end(), stationcmd::PostLogin));
    switch (c.outcome) {
      case LoggedIn:
        ++logins;
        EXPECT_EQ(posted, 1);
        // The pointer must be the fixture's own prof: the login fills the record it was given and
        // publishes that one.
        EXPECT_EQ(StationGlobals().pProfile, prof.get());
        EXPECT_EQ(prof->GetStr("ID"), "SUPER");
        EXPECT_EQ(view->OperatorName(), std::string(c.id) + " name");
        EXPECT_TRUE(host.shown.empty());
        break;
      case Invalid:
        EXPECT_EQ(posted, 0);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].id, 660);
        EXPECT_EQ(host.shown[0].help, 661);
        // For "ab" the database does find the row of AB, so the refusal also has to empty the
        // shared record, or a refused operator's data would stay current.
        EXPECT_EQ(oper->GetStrCur("ID"), "");
        EXPECT_EQ(oper->GetStrCur("PASSW"), "");
        break;
      case FocusId:
      case FocusPassw:
        EXPECT_EQ(posted, 0);
        EXPECT_TRUE(host.shown.empty());
        // The empty field gets the focus without a message box.
        EXPECT_TRUE(Focused(c.outcome == FocusId ? "ID" : "PASSW"));
        break;
      case NoProfile:
        EXPECT_EQ(posted, 0);
        ASSERT_EQ(host.shown.size(), 1u);
        // The password of NOPROF is right, but its profile GONE has no row, so the login stops
        // after the password check and publishes no profile.
        EXPECT_EQ(host.shown[0].text, "Operator Profile Not Found");
        EXPECT_EQ(StationGlobals().pProfile, nullptr);
        break;
    }
    EXPECT_EQ(static_cast<int>(LogTexts(207).size()), logins);
    view.reset();
  }
  EXPECT_EQ(LogTexts(207), (std::vector<std::string>{"AB", "Q'X", "OLD", "OLD"}));
  // The legacy row now holds a hash; no log row carries a password.
  EXPECT_TRUE(operpw::IsHashed(StoredPassword("OLD")));
  EXPECT_EQ(operpw::Verify("legacy", StoredPassword("OLD")), operpw::Check::Match);
  // Storing the hash changes the operator's row, and the log text of an edit can list field
  // values; the clear word must not turn up there.
  for (const std::string& text : LogTexts(217)) EXPECT_EQ(text.find("legacy"), std::string::npos);
}

// Equal passwords give different stored texts because of the salt, so hashes can only be compared
// through Verify(), not as strings.
TEST_F(LoginTest, PasswordHashesAreSaltedAndMalformedOnesNeverMatch) {
  const std::string a = operpw::Hash("x"), b = operpw::Hash("x");
  EXPECT_NE(a, b);
  EXPECT_EQ(operpw::Verify("x", a), operpw::Check::Match);
  EXPECT_EQ(operpw::Verify("y", a), operpw::Check::Wrong);
  // A text that is already a hash passes through unchanged. Hashing it again would lock the
  // operator out.
  EXPECT_EQ(operpw::StoredForm(a), a);
  EXPECT_TRUE(operpw::IsHashed(operpw::StoredForm("clear")));
  // The malformed forms are a bare prefix, very short parts, a number that does not fit 32 bits,
  // and a real hash two characters short. Each must give Wrong, not an error or a match with the
  // empty password.
  for (const std::string& bad : {std::string("pbkdf2-sha256$"), std::string("pbkdf2-sha256$1$00$00"),
                                std::string("pbkdf2-sha256$99999999999$ab$") + std::string(64, '0'),
                                a.substr(0, a.size() - 2)})
    EXPECT_EQ(operpw::Verify("", bad), operpw::Check::Wrong) << bad;
  // An empty stored password admits nobody, not even with an empty entry.
  EXPECT_EQ(operpw::Verify("", ""), operpw::Check::Wrong);
}

// Uses the operator that the default database brings along, so it also covers that row, its
// profile and the rights that come with it.
TEST_F(LoginTest, TheDefaultSupervisorLogsInAndTheWindowShowsItsForm) {
  Open();
  // The upper fifth of the opener's rectangle stays free.
  EXPECT_EQ(view->rect().top, main->clientRect().height() / 5);
  EXPECT_EQ(view->m_strCaption, "Operator Login");
  // m_strCaption only holds the title; the painted texts show that it is drawn too.
  const auto painted = backend->paintedTexts(*view);
  EXPECT_NE(std::find(painted.begin(), painted.end(), "Operator Login"), painted.end());
  auto* pw = dynamic_cast<CDspString*>(Form().FindField("PASSW"));
  ASSERT_NE(pw, nullptr);
  // Filled by hand instead of through Enter(), so that the masked entry can be checked and the
  // screenshot taken before OK is posted.
  Form().SetStr("ID", "ADMIN");
  Form().SetStr("PASSW", platform::sys::defaultSupervisorPassword());
  Settle();
  EXPECT_TRUE(pw->GetEdit()->password());
  EXPECT_EQ(pw->GetEdit()->displayText().find(platform::sys::defaultSupervisorPassword()), std::string::npos);
  ASSERT_TRUE(backend->saveScreenshot(*main, "stationwnd_login.png"));
  view->post(win::WM_COMMAND, ID_VIEW_OK);
  const std::vector<int> cmds = Commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), stationcmd::PostLogin), 1);
  EXPECT_TRUE(StationGlobals().pProfile && StationGlobals().pProfile->GetBool("SYSLOG"));
  EXPECT_TRUE(StationWtuRight());
}

}  // namespace
