// Every default form of the station database builds over its table's record
// without a report, and lays its controls out inside a 1024 x 768 view
// without two of them overlapping. A table that has a record edit form but
// no rows of it in DSP fails here, so each new table brings its form.
#include <gtest/gtest.h>

#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/core/Station.h"
#include "common/records/MemRecord.h"
#include "common/records/TableCatalog.h"
#include "common/records/tests/TblFixture.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;

struct FormOf {
  int form;
  int table;  // catalog id of the record the form shows
};

// The record edit forms: the table's own number, 53 for the transaction tables;
// then the transaction screens over a transaction.
std::vector<FormOf> DefaultForms() {
  std::vector<FormOf> forms;
  for (int t = 0; t <= 15; ++t) forms.push_back({t, t});
  for (int t : {25, 26, 40, 55, 60, 65, 70, 78}) forms.push_back({t, t});
  for (int t : {30, 31, 32, 33}) forms.push_back({53, t});
  forms.push_back({51, 30});
  forms.push_back({52, 30});
  return forms;
}

class DefaultFormsTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    lang.Load(&db);
    InstallLangStrings(&lang);
    cfg.Init(45);
    cfg.Load("[KEY] = '1'");
    // Conditions may read the memory record (the transaction screens' fill rows).
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    ASSERT_TRUE(view.CreateView(nullptr, {0, 0, 1024, 768}));
  }
  void TearDown() override {
    StationGlobals().pMem = nullptr;
    mem.reset();
    InstallLangStrings(nullptr);
    TblTest::TearDown();
  }
  std::unique_ptr<CTblData> Record(int table) {
    const catalog::TableInfo* info = catalog::Find(table);
    auto rec = std::make_unique<CTblData>(&db, info->table);
    // The open first passes share the transaction's definitions.
    rec->Init(table == 40 && !db.tableExists("F40") ? 30 : table);
    return rec;
  }

  CLangStrings lang;
  win::Loop loop{std::make_unique<win::ManualClock>()};
  CTblData cfg{&db, "CFG"};
  std::unique_ptr<CTblData> mem;
  CQetWnd view;
};

// The rectangle a control covers on its page (a combo box: its edit part).
win::Rect Covered(const win::Window& w) {
  win::Rect r = w.rect();
  if (w.className() == "ComboBox") r.bottom = r.top + FormCharHeight();
  return r;
}

bool Overlap(const win::Rect& a, const win::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(DefaultFormsTest, EveryFormBuildsInsideItsPagesWithoutOverlaps) {
  const win::TextMetrics metrics{16, 13, 3, 0, 0, 12, 24};
  int built = 0, fields = 0;
  for (const FormOf& f : DefaultForms()) {
    const catalog::TableInfo* info = catalog::Find(f.table);
    ASSERT_NE(info, nullptr);
    if (!db.tableExists(info->table)) continue;  // the table comes later, with its form
    SCOPED_TRACE("form " + std::to_string(f.form) + " over " + info->table);
    EXPECT_GT(RowCount("DSP", ("[LANG] = 0 And [TBL] = " + std::to_string(f.form)).c_str()), 0)
        << "no DSP rows for form " << f.form;
    auto rec = Record(f.table);
    CDspList form(rec.get());
    form.SetupFields(f.form, metrics, &cfg);
    form.CreateEditPrompts(&view);
    form.Size(1024, 768);
    form.ShowValues();
    form.RecalcAll();
    loop.pumpMessages();
    for (auto& shown : host.shown) ADD_FAILURE() << "reported: " << shown.text;
    for (auto& text : loop.headless()->messageBoxTexts()) ADD_FAILURE() << "message box: " << text;
    host.shown.clear();
    EXPECT_GT(form.FieldCount(), 0);
    ++built;
    fields += form.FieldCount();
    EXPECT_GT(form.GetTitleId(), -1);
    const win::Rect room{0, 0, 1024, 768 - form.GetTopOffset()};
    for (int p = 0; p <= form.GetLastPage(); ++p) {
      EXPECT_GT(form.GetPageFields(p), 0) << "page " << p;
      const auto& controls = form.GetPageWnd(p)->children();
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const win::Rect a = Covered(*controls[i]);
        EXPECT_TRUE(a.left >= room.left && a.top >= room.top && a.right <= room.right && a.bottom <= room.bottom)
            << "page " << p << ": control " << controls[i]->id() << " \"" << controls[i]->text()
            << "\" outside the view at " << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
        for (std::size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(Overlap(a, Covered(*controls[j])))
              << "page " << p << ": controls " << controls[i]->id() << " \"" << controls[i]->text() << "\" and "
              << controls[j]->id() << " \"" << controls[j]->text() << "\" overlap";
      }
    }
  }
  EXPECT_EQ(built, static_cast<int>(DefaultForms().size()));  // every table is there today
  EXPECT_GT(fields, 500);
}

}  // namespace
