#pragma once
// The formatter's frame over a copy of the default database, for the
// formatter's benchmarks: a fresh folder under the temporary folder, the
// database built there (password "bench") with the benchmark's own rows and
// a supervisor SUP, then the frame logged in on a manual clock with every
// question answered `answer`.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "data/StationData.h"
#include "formatter/FormFrame.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"

namespace benchbed {

struct FormFrameBed {
  std::string folder, path;
  std::unique_ptr<platform::win::Loop> loop;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<CFormFrame> frame;

  // `fill` adds the benchmark's rows inside the database's one transaction.
  FormFrameBed(const std::string& name, const std::function<void(platform::dao::Database&)>& fill, int answer) {
    namespace dao = platform::dao;
    namespace win = platform::win;
    folder = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    path = folder + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, "bench");
    {
      dao::Database db;
      dao::OpenOptions o;
      o.password = "bench";
      db.open(path, o);
      db.workspace().beginTrans();
      auto oper = db.openRecordset("OPER");
      oper->addNew();
      oper->setValue("ID", "SUP");
      oper->setValue("NAME", "Supervisor");
      oper->setValue("PROF", "SUPER");
      oper->update();
      fill(db);
      db.workspace().commitTrans();
      db.close();
    }
    loop = std::make_unique<win::Loop>(std::make_unique<win::ManualClock>());
    loop->headless()->setResponder([answer](win::ModalRequest&) -> std::optional<int> { return answer; });
    CStationConfig& c = StationConfig();
    c.strDbPath = path;
    c.strConnect = ";PWD=bench";
    c.strAutoLoginOperator.clear();
    InstallLangStrings(&texts);
    StationGlobals().pMsgHost = &host;
    frame = std::make_unique<CFormFrame>();
    frame->CreateFrame(win::SW_SHOWNORMAL);
    frame->LogIn("SUP");
    loop->waitPumping(0);
  }
  ~FormFrameBed() {
    frame.reset();
    InstallLangStrings(nullptr);
    StationGlobals().pMsgHost = nullptr;
    loop.reset();
    std::filesystem::remove_all(folder);
  }
  FormFrameBed(const FormFrameBed&) = delete;
  FormFrameBed& operator=(const FormFrameBed&) = delete;
};

}  // namespace benchbed
