#pragma once
// The engine with its output over a station database built from data/, and
// helpers that print into spool files and read them back.

#include <fstream>
#include <sstream>
#include <string>

#include "platform/print/Output.h"
#include "platform/print/RawJob.h"
#include "weighing/output/OutputTran.h"
#include "weighing/tran/tests/TranFixture.h"

namespace outputtest {

namespace dao = platform::dao;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputTest : public trantest::TranTest {
 protected:
  void TearDown() override {
    out = nullptr;
    unsetenv("HALVIK_PRINTERS");
    trantest::TranTest::TearDown();
  }
  // Sets settings columns, reads the settings and builds the engine.
  void Output(const std::vector<std::pair<const char*, dao::Value>>& values) {
    Settings(values);
    engine.reset();
    auto made = std::make_unique<COutputTranUtl>(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, true,
                                                 false, &tranHost);
    out = made.get();
    engine = std::move(made);
  }
  // The bytes a ticket writes as text with escape codes.
  std::string Direct(CTkt& tkt) {
    const std::string spool = dir + "/ticket.prn";
    platform::print::RawJob job;
    job.open(platform::print::Output::file(spool));
    EXPECT_TRUE(job.startDoc("Ticket").ok());
    EXPECT_TRUE(tkt.PrtDirect(job));
    EXPECT_TRUE(job.endDoc().ok());
    return ReadFile(spool);
  }
  COutputTranUtl* out = nullptr;
};

}  // namespace outputtest
