#pragma once
// A configuration program of its own for each test, on the formatter's
// test station (a copy of the default database, the configuration pointing
// at it, texts, a manual clock, a scripted responder), with helpers for the
// frame and its pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/station/SysLog.h"
#include "formatter/tests/FormTestSupport.h"
#include "setup/ConfigFrame.h"
#include "setup/ConfigMenuWnd.h"
#include "setup/ConfigPageWnd.h"

namespace setuptest {

namespace win = platform::win;
namespace dao = platform::dao;

class SetupTest : public formtest::FormTest {
 protected:
  void TearDown() override {
    config.reset();
    formtest::FormTest::TearDown();
  }

  // The frame goes; a closed frame ends its loop, so the next frame of the
  // test gets a loop of its own (headless).
  void Restart() {
    config.reset();
    frame.reset();
    loop.reset();
    loop = std::make_unique<win::Loop>(std::make_unique<win::ManualClock>(), nullptr);
    loop->headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> { return Answer(r); });
  }
  // The frame on the test station; `autoLogin`: the automatic-login operator.
  void OpenConfig(const std::string& autoLogin = "") {
    StationConfig().strAutoLoginOperator = autoLogin;
    config = std::make_unique<CConfigFrame>();
    ASSERT_TRUE(config->CreateFrame(win::SW_SHOWNORMAL));
    loop->waitPumping(0);
  }
  // Logged in as the default supervisor ADMIN (level 100): the menu is open.
  void OpenAsSupervisor() {
    OpenConfig("ADMIN");
    ASSERT_NE(config->MenuWindow(), nullptr);
  }
  void Command(int id) {
    config->send(win::WM_COMMAND, static_cast<win::WParam>(id));
    loop->waitPumping(0);
  }
  // The page of menu command `command`, open.
  CConfigPageWnd& OpenPage(int command) {
    Command(command);
    EXPECT_NE(config->PageWindow(), nullptr);
    return *config->PageWindow();
  }
  // Types `text` into the control of form field `name` as a user would.
  static void Type(CConfigPageWnd& page, const std::string& name, const std::string& text) {
    CDspField* field = page.Form()->FindField(name);
    ASSERT_NE(field, nullptr) << name;
    field->SetCtlText(text);
  }
  using formtest::FormTest::Click;
  static void Click(CConfigPageWnd& page, const std::string& name) {
    CDspField* field = page.Form()->FindField(name);
    ASSERT_TRUE(field && field->GetCtl()) << name;
    field->GetCtl()->send(win::BM_CLICK);
  }
  static void Key(CConfigPageWnd& page, int command) {
    page.send(win::WM_COMMAND, static_cast<win::WParam>(command));
  }
  std::string Setting(const std::string& key) {
    const auto v = Column("SELECT " + key + " FROM CFG WHERE KEY = '1'");
    return v.empty() ? std::string("<no row>") : v.front();
  }
  std::vector<std::string> Events() { return Column("SELECT EVENT FROM SYSLOG ORDER BY ID"); }
  static int Count(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
  }
  // An operator `id` of a profile of its own with level `level`.
  void AddOperatorOfLevel(const std::string& id, int level) {
    folder->AddOperator(id, true);
    Set("SELECT * FROM [OPPROF] WHERE [ID] = 'P" + SqlQuote(id) + "'", "LVL", dao::Value(level));
  }

  std::unique_ptr<CConfigFrame> config;
};

}  // namespace setuptest
