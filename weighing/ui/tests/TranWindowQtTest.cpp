// The attended transaction window in the Qt backend on the offscreen
// platform, during a recalled second pass: the live weights, the charges and
// the stored-weight line. The picture (tranwnd_second_pass.png in the test
// folder) is there to be looked at.
#include <stdlib.h>

#include "common/forms/DspWnd.h"
#include "common/text/LangStrings.h"
#include "platform/win/qt/QtBackend.h"
#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

class TranWindowQtTest : public TranWindowTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = new win::qt::QtBackend;
    loop.setBackend(std::unique_ptr<win::Backend>(backend));
    TranWindowTest::SetUp();
  }
  win::qt::QtBackend* backend = nullptr;
};

TEST_F(TranWindowQtTest, RecalledSecondPassShowsLiveWeightsAndCharges) {
  AddRow("ACCT", {{"ID", "A1"}, {"NAME", "Northern Haulage"}, {"CREDIT", true}, {"TXRATE", 5.0}});
  Station({{"CHG", true}, {"INBMODE", 1}, {"WU1", 3}});
  header->SetTitle("North Gate");
  header->SetOperator("JD", "John Doe");
  CTranWindow& w = *Open();
  Weigh(14200);
  Key(w, "VEHID", "TRUCK-17");
  Key(w, "ACTID", "A1");
  Key(w, "MTLID", "M1");
  Press300(w);
  ASSERT_EQ(Count("INP"), 1);
  Weigh(41860);
  Key(w, "VEHID", "TRUCK-17");
  ASSERT_TRUE(w.m_bRecalled);
  Wait(1200);
  for (int i = 0; i < 5; ++i) loop.waitPumping(5);
  EXPECT_EQ(Shown(w, "GROSSWT"), "41860");
  EXPECT_EQ(Shown(w, "TAREWT"), "14200");
  EXPECT_EQ(Shown(w, "NETWT"), "27660");
  EXPECT_EQ(Shown(w, "@AI"), "Northern Haulage:");
  EXPECT_EQ(Shown(w, "@7"), "kg:");
  EXPECT_NE(Shown(w, "@VI").find("Stored Weight:"), std::string::npos);
  EXPECT_TRUE(Visible(w, "TRNCHG"));
  EXPECT_NE(backend->widget(*w.Form()->GetPageWnd(0)), nullptr);
  ASSERT_TRUE(backend->saveScreenshot(main, "tranwnd_second_pass.png"));
}

}  // namespace
}  // namespace tranwndtest
