// The custom text editor loading the 20,000 texts of one language and
// writing them back at its close, against the database layer reading the
// same rows and rewriting them in one transaction, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/FormFrameBed.h"
#include "bench/RatioReporter.h"
#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "data/StationData.h"
#include "formatter/FormFrame.h"
#include "formatter/tables/StrFmtWnd.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

// A multiple of four, as the texts are laid out in groups of four types to an id.
constexpr int kRows = 20000;
constexpr int kLanguage = 7;

// The frame with 20,000 texts of one language, the current one.
struct Bed : benchbed::FormFrameBed {
  Bed()
      : FormFrameBed(
            "halvik-bench-texts",
            [](dao::Database& db) {
              auto rs = db.openRecordset("STR");
              for (int n = 0; n < kRows; ++n) {
                rs->addNew();
                rs->setValue("LANG", kLanguage);
                // Each pair of ID and TYP occurs once: n = 0 to 3 give 20000 with types 0 to 3,
                // and n = 19999 gives 24999 with type 3.
                rs->setValue("ID", 20000 + n / 4);
                rs->setValue("TYP", n % 4);
                rs->setValue("LD", dao::Value(0));
                rs->setValue("STR", "Text number " + std::to_string(n) + " of the benchmark\\r\\n\\99\\");
                rs->update();
              }
            },
            win::IDYES) {  // Yes to the save question; nothing else is asked.
    // Closes the editor the frame came up with, so the language changes while none is open and
    // ThroughEditor opens its own.
    frame->CloseActiveEditor(0);
    SetCurrentLanguage(kLanguage);
  }
};

// Built on the first call and shared by both benchmarks and all repetitions, so the 20,000 rows
// are filled in once. Callers fetch it before their loop, which keeps the filling out of the
// times.
Bed& TheBed() {
  static Bed bed;
  return bed;
}

void ThroughEditor(benchmark::State& state) {
  Bed& bed = TheBed();
  for (auto _ : state) {
    if (!bed.frame->OpenEditor(EditorKind::Text, CStrFmtWnd::kIdentity)) {
      state.SkipWithError("no text editor");
      return;
    }
    auto* e = dynamic_cast<CStrFmtWnd*>(bed.frame->ActiveEditor());
    // Makes sure the right editor is active and holds every text; a short load would pass for a
    // fast one.
    if (!e || e->Entries().size() != static_cast<std::size_t>(kRows)) {
      state.SkipWithError("the editor did not load the texts");
      return;
    }
    // Marks the texts as changed so that the close has something to save. The same texts are
    // written back, so each iteration finds the rows as the last one did.
    e->SetModified();
    bed.frame->CloseActiveEditor(0);  // Yes: written back
  }
}

void ThroughDao(benchmark::State& state) {
  Bed& bed = TheBed();
  dao::Database& db = bed.frame->Database();
  struct Row {
    long long id, type;
    bool preload;
    std::string text;
  };
  for (auto _ : state) {
    std::vector<Row> rows;
    {
      // The inner block ends the reading recordset before the same rows are deleted below.
      dao::RecordsetOptions o;
      o.filter = "[LANG] = " + std::to_string(kLanguage);
      auto rs = db.openRecordset("STR", dao::RecordsetType::Dynaset, o);
      // Resolves the field names once instead of for each of the 20,000 rows.
      const int id = rs->fieldIndex("ID"), typ = rs->fieldIndex("TYP"), ld = rs->fieldIndex("LD"),
                str = rs->fieldIndex("STR");
      for (; !rs->isEOF(); rs->moveNext())
        rows.push_back({rs->value(id).asInt(), rs->value(typ).asInt(), rs->value(ld).asBool(), rs->value(str).asText()});
    }
    // Deletion and rewriting share one transaction, so a failure between them can't leave the
    // language without its texts.
    db.workspace().beginTrans();
    db.deleteRows("STR", "[LANG] = " + std::to_string(kLanguage));
    auto rs = db.openRecordset("STR");
    for (const Row& r : rows) {
      rs->addNew();
      rs->setValue("LANG", kLanguage);
      rs->setValue("ID", r.id);
      rs->setValue("TYP", r.type);
      // Access databases store true as -1.
      rs->setValue("LD", dao::Value(r.preload ? -1 : 0));
      rs->setValue("STR", r.text);
      rs->update();
    }
    // Released before the commit, so no cursor on STR is open when the transaction ends.
    rs.reset();
    db.workspace().commitTrans();
  }
}

BENCHMARK(ThroughEditor)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(ThroughDao)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto editor = reporter.Find("ThroughEditor");
  const auto direct = reporter.Find("ThroughDao");
  // Either result is missing if its benchmark was filtered out; then there is nothing to compare.
  if (editor && direct && direct->real > 0 && direct->cpu > 0)
    std::cout << "editor / dao ratio: real time " << editor->real / direct->real << ", CPU time "
              << editor->cpu / direct->cpu << " (goal: within 2)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
