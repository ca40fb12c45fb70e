// The store road: numbering, weights, charges, refusals, the lock.

#include <gtest/gtest.h>

#include <thread>

#include "common/records/IdRecordset.h"
#include "weighing/tran/tests/TranFixture.h"

namespace trantest {
namespace {

// Takes transactions along the store path and checks both the result and the tables it leaves
// behind. A test applies settings first, starts or recalls a transaction, derives the weights and
// then completes, which writes TRAN1 and ACCUM and, for a second pass, clears the INP row. The
// order matters, as the tare and charge steps work on related records read before them. Refusals
// are checked by comparing a dump taken before with one taken after. The lock tests wrap the log
// writer, whose WriteTran is called in the middle of a completion, and so can act while the lock
// is held.
TEST_F(TranTest, NumberingByTrFirst) {
  // TRFIRST 0: numbers at completion. TRFIRST 1: the first pass is numbered,
  // its two-pass completion keeps the number, a one-pass completion in
  // between takes the next one.
  struct Case {
    int trFirst;
    // Number 0 means the first pass has none yet. With TRFIRST 0 the one-pass load takes 1 and the
    // second pass 2; with TRFIRST 1 they end as 2 and 1. ACCUM holds the next free number, 3
    // either way.
    double firstPassNumber, onePassNumber, secondPassNumber, nextNumber;
  } cases[] = {{0, 0, 1, 2, 3}, {1, 1, 2, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trFirst);
    TearDown();
    SetUp();
    Settings({{"TRFIRST", c.trFirst}});
    CTranResult first = FirstPass("V1", 30000);
    ASSERT_TRUE(first.Stored());
    EXPECT_EQ(first.number, c.firstPassNumber);
    EXPECT_EQ(Count("INP"), 1);
    // The same vehicle's open first pass has to stay in INP through this, or SecondPass would have
    // nothing to recall.
    CTranResult one = OnePass("V1", 25000);
    ASSERT_TRUE(one.Stored());
    EXPECT_EQ(one.number, c.onePassNumber);
    CTranResult second = SecondPass("V1", 12000);
    ASSERT_TRUE(second.Stored());
    EXPECT_EQ(second.number, c.secondPassNumber);
    EXPECT_EQ(Column("ACCUM", "", "TRANNUM").asDouble(), c.nextNumber);
    EXPECT_EQ(Count("INP"), 0);
    EXPECT_EQ(Count("TRAN1"), 2);
    EXPECT_EQ(Count("WTLOG"), 2);
    // The second pass: gross first, 30000 - 12000.
    std::string f = "[TRANNUM] = " + TranNumberText(c.secondPassNumber);
    EXPECT_EQ(Column("TRAN1", f.c_str(), "NETWT").asDouble(), 18000);
    EXPECT_EQ(Column("TRAN1", f.c_str(), "GRFIRST").asBool(), true);
  }
}

TEST_F(TranTest, FirstPassFoundByItsNumber) {
  // TRFIRST 2: the open first pass is found by its number, not by vehicle.
  Settings({{"TRFIRST", 2}});
  ASSERT_TRUE(FirstPass("V1", 30000).Stored());
  NewTran("");
  ASSERT_EQ(engine->RecallFirstPass("1"), 1);
  // NewTran left the vehicle empty; after the recall and this script the transaction holds V1 and
  // number 1.
  engine->m_pSet->RunCalc("INPROC", false);
  EXPECT_EQ(engine->m_pTran->GetStrCur("VEHID"), "V1");
  EXPECT_EQ(engine->m_pTran->GetDblCur("TRANNUM"), 1);
  CWtValue g, t, n;
  engine->SetWeights(CWtValue(12000, WTU_POUND), g, t, n);
  // Passed in and out: CompleteTran fills the empty text with the key it used, here 1.
  std::string v;  // empty: taken from the number
  CTranResult r = engine->CompleteTran(v, g, t, n, true, false, false, nullptr);
  ASSERT_TRUE(r.Stored());
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(v, "1");
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_EQ(Column("ACCUM", "", "TRANNUM").asDouble(), 2);
}

TEST_F(TranTest, SetWeightsAcrossUnits) {
  Settings({});
  struct Case {
    double first;
    int firstUnit;
    double current;
    int currentUnit;
    double gross, tare, net;
    int grossUnit;
    bool grossFirst;
  } cases[] = {
      // 14 000 kg is 30 864 lb: not less than the first pass.
      {30000, WTU_POUND, 14000, WTU_KILOGRAM, 14000, 30000, 14000 - CWtValue(30000, WTU_POUND).GetAs(WTU_KILOGRAM),
       WTU_KILOGRAM, false},
      {30000, WTU_POUND, 10000, WTU_POUND, 30000, 10000, 20000, WTU_POUND, true},
  };
  for (const Case& c : cases) {
    NewTran();
    // The first pass weight lies in INP's TAREWT until SetWeights decides which weighing is the
    // gross.
    engine->m_pInp->SetWtNew("TAREWT", CWtValue(c.first, c.firstUnit));
    CWtValue g, t, n;
    // Weights are compared after conversion, not by raw value: 30000 lb is about 13607.8 kg, so
    // 14000 kg is the gross and the net is about 392.2 kg. The net takes the unit of the gross,
    // while the tare keeps its own and still reads 30000.
    engine->SetWeights(CWtValue(c.current, c.currentUnit), g, t, n);
    EXPECT_EQ(g.GetUnit(), c.grossUnit);
    EXPECT_DOUBLE_EQ(g.GetValue(), c.gross);
    EXPECT_DOUBLE_EQ(t.GetValue(), c.tare);
    EXPECT_NEAR(n.GetValue(), c.net, 1e-6);
    EXPECT_EQ(n.GetUnit(), c.grossUnit);
    EXPECT_EQ(engine->m_pTran->GetBoolCur("GRFIRST"), c.grossFirst);
  }
}

TEST_F(TranTest, StoredTareAddsEveryTrailerInUse) {
  AddRow("TRL", {{"ID", "T1"}, {"DESC", "one"}, {"TAREWT", 3000.0}, {"TAREWTT", 1}});
  AddRow("TRL", {{"ID", "T2"}, {"DESC", "two"}, {"TAREWT", 2000.0}, {"TAREWTT", 1}});
  AddRow("TRL", {{"ID", "T3"}, {"DESC", "three"}, {"TAREWT", 1000.0}, {"TAREWTT", 1}});
  struct Case {
    bool trl, trl2, trl3;
    // V1 brings 10000 lb itself. All three trailers make 10000 + 3000 + 2000 + 1000 = 16000;
    // without the second it is 14000.
    double tare;
  } cases[] = {{true, true, true, 16000}, {true, false, true, 14000}, {false, false, false, 10000}};
  for (const Case& c : cases) {
    Settings({{"T4", c.trl}, {"TRL2", c.trl2}, {"TRL3", c.trl3}});
    NewTran();
    // All three ids are set in every case, so the settings alone decide which tares count.
    engine->m_pTran->SetStrNew("TRLID", "T1");
    engine->m_pTran->SetStrNew("TRLID2", "T2");
    engine->m_pTran->SetStrNew("TRLID3", "T3");
    // Has to run before SetStoredTare, which adds up the tares of the records read here.
    engine->ReadRelated(true);
    CWtValue g, t, n;
    engine->SetStoredTare(CWtValue(40000, WTU_POUND), g, t, n);
    EXPECT_DOUBLE_EQ(t.GetAs(WTU_POUND), c.tare);
    EXPECT_DOUBLE_EQ(n.GetAs(WTU_POUND), 40000 - c.tare);
    EXPECT_EQ(engine->m_pTran->GetStrCur("TRL2DESC"), c.trl2 ? "two" : "");
    EXPECT_DOUBLE_EQ(engine->m_pTran->GetWtCur("TARE3").GetAs(WTU_POUND), c.trl3 ? 1000 : 0);
    EXPECT_EQ(engine->m_pTran->GetByteCur("TRTMODE"), 2);  // no MANTARE on the transaction
  }
}

TEST_F(TranTest, ChargesByChargeFlagAndNoCharge) {
  // MAT M1 costs 10 a short ton; 4 t net is 40.
  struct Case {
    int flag, type, noChg;
    double trnchg, units, ldchg;
  } cases[] = {
      {0, 0, 0, 40, 0, 0},   // by weight: units and load charge cleared, CALCWT
      {1, 0, 0, 0, 0, 7},    // by load: units cleared, load charge kept
      {2, 0, 0, 0, 3, 0},    // by unit: load charge cleared, units kept
      {0, 3, 8, 0, 3, 7},    // NOCHG bit 3 and type 3: no charge script runs
      {0, 9, 255, 40, 0, 0}, // type 9 has no bit in the mask
  };
  // NOCHG is a bit mask by type: 8 is 1 << 3 and hits type 3, where even the clearing is skipped,
  // so 3 and 7 survive. 255 covers types 0 to 7 only, so type 9 is charged as usual.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << "/" << c.type << "/" << c.noChg);
    Settings({{"NOCHG", c.noChg}});
    NewTran("V1", static_cast<std::uint8_t>(c.flag), static_cast<std::uint8_t>(c.type));
    engine->ReadRelated(true);
    engine->m_pTran->SetWtNew("NETWT", CWtValue(8000, WTU_POUND));
    // Units and load charge start non-zero so that a cleared field can be told from one left
    // alone.
    engine->m_pTran->SetDblNew("UNITS", 3);
    engine->m_pTran->SetDblNew("LDCHG", 7);
    // Fetches the rate of 10 that the charge is worked out with: 8000 lb is 4 short tons, giving
    // 40.
    engine->LookupMaterialRate();
    engine->CalcCharges();
    EXPECT_NEAR(engine->m_pTran->GetDblCur("TRNCHG"), c.trnchg, 1e-9);
    EXPECT_EQ(engine->m_pTran->GetDblCur("UNITS"), c.units);
    EXPECT_EQ(engine->m_pTran->GetDblCur("LDCHG"), c.ldchg);
  }
}

TEST_F(TranTest, CashRounding) {
  struct Case {
    double amount;
    int type;
    // 42.5 lies halfway between two steps of 5: type 1 gives 45, type 2 gives 40, and type 0 goes
    // up to 45 on the tie. With a step of zero or less the amount stays as it is.
    double netch;
  } cases[] = {{5, 1, 45}, {5, 2, 40}, {5, 0, 45}, {0, 0, 42.5}, {-1, 0, 42.5}};
  for (const Case& c : cases) {
    Settings({{"RNDCASH", true}, {"CASH", 1}, {"RNDAMT", c.amount}, {"RNDTYPE", c.type}, {"NOCHG", 0}});
    // Without scripts: the default CALCTOT works NETCH out again afterwards.
    CTranUtl bare(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, false, false, &tranHost);
    bare.m_pTran->SetByteNew("TRTYP", 0);
    bare.m_pTran->SetByteNew("CHRGFLG", 0);
    bare.m_pTran->SetDblNew("NETCH", 42.5);
    bare.CalcCharges();
    EXPECT_DOUBLE_EQ(bare.m_pTran->GetDblCur("NETCH"), c.netch) << c.amount << " " << c.type;
    continue;
    EXPECT_DOUBLE_EQ(engine->m_pTran->GetDblCur("NETCH"), c.netch) << c.amount << " " << c.type;
  }
}

TEST_F(TranTest, CompletionAccumulatesEverywhere) {
  Settings({{"TRANSND", 3}});
  SetColumn("ACCUM", "", "TRANNUM", 1000000.0);
  CTranResult r = OnePass("V1", 30000, 0, 2);
  ASSERT_TRUE(r.Stored());
  EXPECT_EQ(r.number, 1000000);
  // Type 2 is letter C in all four sets.
  for (const char* f : {"LDACC1C", "LDACC2C", "LDACC3C", "LDACC4C"}) EXPECT_EQ(Column("ACCUM", "", f).asDouble(), 1);
  EXPECT_EQ(Column("ACCUM", "", "WTACC4C").asDouble(), 20000);
  EXPECT_EQ(Column("ACCUM", "", "LDACC1A").asDouble(), 0);
  EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "LDACCUM").asDouble(), 1);
  EXPECT_NEAR(Column("MAT", "[ID] = 'M1'", "NETACCUM").asDouble(), 20000, 1e-9);
  // 20000 lb net is 10 short tons at 10 each, hence 100.
  EXPECT_NEAR(Column("MAT", "[ID] = 'M1'", "CHGACCUM").asDouble(), 100, 1e-9);
  // Queued for the other sites with every digit of the number.
  EXPECT_EQ(Column("TRANSND", "", "TRANNUM").asDouble(), 1000000);
  EXPECT_EQ(Column("TRANSND", "", "SNDTO").asInt(), 3);
  EXPECT_EQ(Count("SYSLOG", "[EVENT] = 218 And [DESC] Like '30 \"1000000~0\"*'"), 1);
  EXPECT_EQ(tranHost.notices, 1);
}

TEST_F(TranTest, AccumLettersAndReversal) {
  EXPECT_EQ(CTranUtl::AccumLetter(0), 'A');
  EXPECT_EQ(CTranUtl::AccumLetter(7), 'H');
  // Types 0 to 7 map to A to H; the tested values beyond that fall back to A.
  EXPECT_EQ(CTranUtl::AccumLetter(9), 'A');
  EXPECT_EQ(CTranUtl::AccumLetter(255), 'A');
  Settings({});
  ASSERT_TRUE(OnePass("V1", 35000, 0, 1).Stored());  // 25 000 lb = 12.5 t net
  std::string before = Dump("ACCUM");
  // A void: reversal with the transaction's VOID mark written.
  ASSERT_TRUE(engine->OpenSets("[TRANNUM] = 1", ""));
  // Places m_pTran on the stored row, so the VOID mark and the amounts to take back belong to that
  // transaction.
  ASSERT_NE(engine->FindTran("1", "", false), nullptr);
  engine->m_pTran->SetBoolNew("VOID", true);
  // Reversal subtracts what the completion added, so the B totals return to 0, and it also writes
  // the VOID mark set above.
  engine->UpdateAccum(true, true, false);
  engine->CloseSets();
  for (const char* f : {"LDACC1B", "WTACC1B", "CHGACC1B", "LDACC4B"})
    EXPECT_NEAR(Column("ACCUM", "", f).asDouble(), 0, 1e-9) << f;
  EXPECT_NEAR(Column("VEH", "[ID] = 'V1'", "NETACCUM").asDouble(), 0, 1e-9);
  EXPECT_EQ(Column("TRAN1", "", "VOID").asBool(), true);
  EXPECT_NE(before, Dump("ACCUM"));
}

TEST_F(TranTest, OrderLimits) {
  // ORDWT 100 t with 95 t already: 5 t reaches the limit, 5.02 t exceeds it.
  struct Case {
    double net;  // lb
    bool open;
    double ordChg;
    int flag;
    bool allowed;
  } cases[] = {
      {10000, false, 0, 0, true},
      {10040, false, 0, 0, false},
      {10040, true, 0, 0, true},  // an open order is never limited
      {50000, false, 0, 1, true}, // ORDCHG 0: no charge limit
      {50000, false, 5, 1, false},
  };
  // The charge flag picks the limit. Flag 0 compares weight: 190000 + 10000 = 200000 lb passes and
  // 200040 does not. Flag 1 compares the charge, so 50000 lb is no obstacle, but a charge of 6 is
  // refused against a limit of 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    TearDown();
    SetUp();
    SetColumn("ORDMTL", "", "ORDWT", 200000.0);
    SetColumn("ORDMTL", "", "ORDWTT", 1);
    SetColumn("ORDMTL", "", "NETACCUM", 190000.0);
    SetColumn("ORDMTL", "", "NETACCUMT", 1);
    SetColumn("ORDMTL", "", "ORDCHG", c.ordChg);
    SetColumn("ORDMTL", "", "CHGACCUM", 0.0);
    SetColumn("ORD", "[ID] = 'O1'", "OPEN", c.open);
    // With no vehicle tare the net equals the weight given in the case.
    SetColumn("VEH", "[ID] = 'V1'", "VHTARE", 0.0);
    Settings({});
    std::string before = DumpAll();
    NewTran("V1", static_cast<std::uint8_t>(c.flag));
    engine->m_pTran->SetStrNew("ORDID", "O1");
    engine->m_pTran->SetDblNew("TRNCHG", 6);  // a load charge; the default scripts have no CALCLD
    engine->ReadRelated(true);
    CWtValue g, t, n;
    engine->SetStoredTare(CWtValue(c.net, WTU_POUND), g, t, n);
    std::string v = "V1";
    CTranResult r = engine->CompleteTran(v, g, t, n, false, true, false, nullptr);
    EXPECT_EQ(r.Stored(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(r.reason, TranRefusal::OrderLimit);
      ASSERT_FALSE(host.shown.empty());
      EXPECT_TRUE(host.shown.back() == tranmsg::OrderWeight || host.shown.back() == tranmsg::OrderCharge);
      EXPECT_EQ(before, DumpAll());
    }
  }
}

TEST_F(TranTest, RefusalsLeaveTablesAsBefore) {
  struct Case {
    const char* name;
    TranRefusal reason;
  } cases[] = {{"rate", TranRefusal::Rate},
               {"duplicate", TranRefusal::DuplicateNumber},
               {"cancel", TranRefusal::Cancelled},
               {"lock", TranRefusal::LockTimeout}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Settings({{"ASKPRT", true}, {"LOCKWAIT", 1}});
    ASSERT_TRUE(FirstPass("V1", 30000).Stored());
    dao::Database other;
    std::unique_ptr<dao::Recordset> held;
    std::string order;
    if (std::string(c.name) == "rate") order = "NOSUCH";
    // Number 1 is already in TRAN1 while it is the next one ACCUM would give.
    if (std::string(c.name) == "duplicate") AddRow("TRAN1", {{"TRANNUM", 1.0}, {"MULTIPLE", 0}, {"VEHID", "X"}});
    // Cancel as the answer has to stop the completion with no table change left behind; IdNo, used
    // further down, lets it go on.
    if (std::string(c.name) == "cancel") host.answer = msgbox::IdCancel;
    if (std::string(c.name) == "lock") {
      dao::OpenOptions o;
      o.password = stationtest::kTestDbPassword;
      other.open(path, o);
      dao::RecordsetOptions ro;
      ro.denyWrite = true;
      held = other.openRecordset("ACCUM", dao::RecordsetType::Dynaset, ro);
    }
    std::string before = DumpAll();
    NewTran("V1");
    ASSERT_TRUE(engine->RecallFirstPass("V1"));
    engine->m_pSet->RunCalc("INPROC", false);
    if (!order.empty()) engine->m_pTran->SetStrNew("ORDID", order);
    CWtValue g, t, n;
    engine->SetWeights(CWtValue(12000, WTU_POUND), g, t, n);
    std::string v = "V1";
    CTranResult r = engine->CompleteTran(v, g, t, n, true, true, false, nullptr);
    EXPECT_EQ(r.status, TranStatus::Refused);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(before, DumpAll());
    // The in-progress mark must be cleared on a refusal too, or every later completion in this
    // process would be turned away as busy.
    EXPECT_FALSE(CTranUtl::CompletionInProgress());
    if (c.reason == TranRefusal::Cancelled) EXPECT_EQ(Count("SYSLOG", "[EVENT] = 241"), 1);
    if (c.reason == TranRefusal::LockTimeout) {
      EXPECT_EQ(Count("SYSLOG", "[EVENT] = 10000"), 1);
      EXPECT_EQ(host.shown.back(), tranmsg::LockTimeout);
      held.reset();
      other.close();
      // Once the other station lets go the same completion goes through.
      NewTran("V1");
      // This works because the refusal left the INP row in place.
      ASSERT_TRUE(engine->RecallFirstPass("V1"));
      engine->m_pSet->RunCalc("INPROC", false);
      engine->SetWeights(CWtValue(12000, WTU_POUND), g, t, n);
      host.answer = msgbox::IdNo;
      EXPECT_TRUE(engine->CompleteTran(v, g, t, n, true, true, false, nullptr).Stored());
    }
    if (c.reason == TranRefusal::DuplicateNumber) EXPECT_EQ(host.shown.back(), tranmsg::DuplicateNumber);
  }
}

TEST_F(TranTest, NumberTextsFromCallers) {
  double n = 0;
  EXPECT_TRUE(ParseTranNumber("1234567", n));
  EXPECT_EQ(n, 1234567);
  // Plain digits are what counts as a number: the text ends up in a filter, where 1 Or 1=1 would
  // match every row. Hex and exponent forms are turned down as well.
  for (const char* bad : {"", "1 Or 1=1", "0x10", "1e5", "abc"}) EXPECT_FALSE(ParseTranNumber(bad, n)) << bad;
  EXPECT_EQ(TranNumberText(1234567), "1234567");
  // All nine digits must survive, since a rounded number would address another transaction.
  EXPECT_EQ(TranNumberText(100000001), "100000001");
  Settings({{"TRFIRST", 2}});
  EXPECT_EQ(engine->RecallFirstPass("1 Or [TRANNUM] > 0"), 0);
  EXPECT_EQ(engine->FindTran("1) Or (1=1", "", false), nullptr);
}

TEST_F(TranTest, SecondCompletionInProcessIsRefused) {
  // The log row of a queued transaction is written under the lock; a
  // completion started from there (as a message handler could) is refused
  // at once instead of waiting on its own lock.
  class Reentrant : public ISysLogWriter {
   public:
    // Inside the constructor the parameter hides the member of the same name, which holds the
    // nested result.
    explicit Reentrant(ISysLogWriter& inner) : m_inner(inner) {}
    void Write(int e, bool n, std::string_view t) override { m_inner.Write(e, n, t); }
    bool OpenSets() override { return m_inner.OpenSets(); }
    void CloseSets() override { m_inner.CloseSets(); }
    void WriteTran(int e, bool n, std::string_view t) override {
      // Writes the real row first, then starts the second completion on the same thread, with the
      // outer one still in progress.
      m_inner.WriteTran(e, n, t);
      std::string v = "V1";
      CWtValue w(1000, WTU_POUND);
      inner = second->CompleteTran(v, w, w, w, false, false, false, nullptr);
    }
    ISysLogWriter& m_inner;
    CTranUtl* second = nullptr;
    CTranResult inner;
  } reentrant(*log);
  // TRANSND has to be set: the completion then queues the transaction and calls WriteTran, without
  // which the nested attempt would never run.
  Settings({{"TRANSND", 1}});
  // Logs through the plain writer, so a nested completion cannot call back into the wrapper.
  CTranUtl second(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, true, false, &tranHost);
  second.m_pTran->SetStrNew("VEHID", "V1");
  reentrant.second = &second;
  engine = std::make_unique<CTranUtl>(&db, SysSettings().pRecord.get(), &reentrant, nullptr, 0, true, false,
                                      &tranHost);
  ASSERT_TRUE(OnePass("V1", 30000).Stored());
  EXPECT_EQ(reentrant.inner.status, TranStatus::Refused);
  EXPECT_EQ(reentrant.inner.reason, TranRefusal::Busy);
  EXPECT_EQ(Count("TRAN1"), 1);
  EXPECT_FALSE(CTranUtl::CompletionInProgress());
}

TEST_F(TranTest, TheLockIsHeldAfterWaitingForIt) {
  // Another station holds ACCUM for a moment; the completion waits for it,
  // and while it writes, ACCUM is closed to every other station's writes.
  dao::OpenOptions o;
  o.password = stationtest::kTestDbPassword;
  // Keeps the probe's attempt inside WriteTran short, as the completion waits for it.
  o.lockTimeout = std::chrono::milliseconds(50);
  dao::Database other;
  other.open(path, o);
  dao::RecordsetOptions deny;
  deny.denyWrite = true;
  auto held = other.openRecordset("ACCUM", dao::RecordsetType::Dynaset, deny);
  class Probe : public ISysLogWriter {
   public:
    explicit Probe(ISysLogWriter& inner) : m_inner(inner) {}
    void Write(int e, bool n, std::string_view t) override { m_inner.Write(e, n, t); }
    bool OpenSets() override { return m_inner.OpenSets(); }
    void CloseSets() override { m_inner.CloseSets(); }
    void WriteTran(int e, bool n, std::string_view t) override {
      m_inner.WriteTran(e, n, t);
      try {
        // Expected to throw. If it opened, refused would stay 0 and the last check would fail.
        other->openRecordset("ACCUM", dao::RecordsetType::Dynaset);  // a writer
      } catch (const dao::DaoError& err) {
        refused = err.code();
      }
    }
    ISysLogWriter& m_inner;
    dao::Database* other = nullptr;
    int refused = 0;
  } probe(*log);
  probe.other = &other;
  // LOCKWAIT has to outlast the 400 ms the table is held, or the completion would be refused with
  // LockTimeout.
  Settings({{"TRANSND", 1}, {"LOCKWAIT", 10}});
  engine = std::make_unique<CTranUtl>(&db, SysSettings().pRecord.get(), &probe, nullptr, 0, true, false, &tranHost);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    held.reset();
  });
  CTranResult r = OnePass("V1", 30000);
  // Joined before the ASSERT: that macro returns from the test on failure, and destroying a
  // joinable thread ends the program.
  release.join();
  ASSERT_TRUE(r.Stored());
  EXPECT_EQ(probe.refused, dao::err::TableExclusive);
}

TEST_F(TranTest, StationNoticesInMultiStationOperation) {
  Settings({{"NET", true}, {"NETDELAY", 60000}});
  tranHost.otherScale = 3;
  engine->m_byScale = 3;
  // The limit of 7 s checked below leaves 2 s for the work on top of the capped delay.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(OnePass("V1", 30000).Stored());
  // NETDELAY is capped at 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
  ASSERT_EQ(tranHost.sent.size(), 3u);
  EXPECT_EQ(tranHost.sent[0].kind, 151);
  EXPECT_EQ(tranHost.sent[1].kind, 25);
  EXPECT_EQ(tranHost.sent[1].text, "2");
  EXPECT_EQ(tranHost.sent[2].kind, 26);
  EXPECT_EQ(tranHost.sent[2].text, "1");
  // A scale of this station: only kind 25.
  tranHost.sent.clear();
  // Removes the delay of the first part; Settings has to run afterwards so the engine sees the new
  // value.
  SetColumn("CFG", "[KEY] = '1'", "NETDELAY", 0);
  Settings({});
  engine->m_byScale = 1;
  ASSERT_TRUE(OnePass("V1", 30000).Stored());
  ASSERT_EQ(tranHost.sent.size(), 1u);
  EXPECT_EQ(tranHost.sent[0].kind, 25);
}

}  // namespace
}  // namespace trantest
