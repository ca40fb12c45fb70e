/*
 * Exercises CStationServices against other processes: mailslot names and targets, sending and
 * reading records, the single-instance check, the notice to the update program and the start of
 * other programs. The program station_peer plays the other side as a child process, and its exit
 * code tells the test what happened there. Each fixture test gets its own runtime and work folder,
 * and its log rows and messages are recorded by objects that the services reach through
 * StationGlobals. Where window calls are to be counted, FakeDesktop answers them from a map
 * instead of the platform desktop.
 */
#include "common/station/StationServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Station.h"
#include "platform/ipc/Process.h"
#include "platform/sys/Folders.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kSlotPrefix = R"(\\.\mailslot\)";
const std::string kTargetPrefix = R"(\\*\mailslot\)";

// A desktop whose windows are the entries of a map from title to id. It counts the title searches
// and keeps each raise and each posted command, so a test can tell a remembered window from one
// that was searched for again.
class FakeDesktop : public IStationDesktop {
 public:
  int RaiseWindowsTitled(std::string_view prefix) override {
    raised.emplace_back(prefix);
    return 1;
  }
  WindowId FindWindowTitled(std::string_view title) override {
    ++finds;
    auto it = windows.find(std::string(title));
    return it == windows.end() ? 0 : it->second;
  }
  bool IsWindow(WindowId w) override {
    for (const auto& [title, id] : windows) if (id == w) return true;
    return false;
  }
  bool PostCommand(WindowId w, int command) override {
    // Recorded even when the window is gone, so a command sent to a stale id would show up in
    // posts.
    posts.emplace_back(w, command);
    return IsWindow(w);
  }

  std::map<std::string, WindowId> windows;
  std::vector<std::string> raised;
  std::vector<std::pair<WindowId, int>> posts;
  int finds = 0;
};

// Rows written to the system log, as "EVENT TEXT".
class RecordingLog : public ISysLogWriter {
 public:
  // The flag is left out of the row; the event number and the text are enough for the comparisons
  // below.
  void Write(int event, bool, std::string_view text) override { rows.push_back(std::to_string(event) + " " + std::string(text)); }
  bool OpenSets() override { return true; }
  void WriteTran(int event, bool ntep, std::string_view text) override { Write(event, ntep, text); }
  void CloseSets() override {}
  std::vector<std::string> rows;
};

// Language messages shown, as "ID STYLE TEXT-ARGUMENTS".
class RecordingHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view text, std::string_view, unsigned) override {
    shown.emplace_back(text);
    return msgbox::IdOk;
  }
  // The answer is Ok at once, so no test waits for a user. Id and style are kept as decimal
  // numbers in front of the formatted arguments.
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    shown.push_back(std::to_string(id) + " " + std::to_string(style) + " " + platform::sys::formatText("%s", args));
    return msgbox::IdOk;
  }
  std::vector<std::string> shown;
};

// A private runtime folder (mailslots, mutexes) and a work folder per test,
// with recording station globals.
class StationServicesTest : public ::testing::Test {
 protected:
  // The globals are cleared first so that nothing of an earlier test is left, then pointed at this
  // fixture's log and host. The folder name joins the clock and a counter, which keeps two tests
  // apart even within one clock tick. The runtime folder must be set before a station creates its
  // mailslot.
  void SetUp() override {
    StationGlobals() = {};
    StationGlobals().pSysLog = &log;
    StationGlobals().pMsgHost = &host;
    static int counter = 0;
    base_ = fs::temp_directory_path() /
            ("halvik-svc-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(++counter));
    fs::create_directories(base_);
    ::setenv("HALVIK_RUNTIME_DIR", (base_ / "rt").c_str(), 1);
  }
  // The globals point at members of this fixture and must be cleared before it is destroyed. The
  // error code keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    StationGlobals() = {};
    ::unsetenv("HALVIK_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  static std::string peer() { return platform::sys::programFolder() + "/station_peer"; }

  // Runs the peer program to its end; its exit code.
  static int runPeer(const std::vector<std::string>& args) {
    std::error_code ec;
    auto child = platform::ipc::ChildProcess::start(peer(), args, {}, ec);
    EXPECT_FALSE(ec) << ec.message();
    auto status = child.wait(20s);
    // A child that has not ended after 20 seconds, or did not exit normally, gives -1, a code that
    // no caller here expects.
    if (!status || !status->exited) return -1;
    return status->code;
  }

  // A reading station with its own mailslot.
  static std::unique_ptr<CStationServices> station(const std::string& name) {
    auto s = std::make_unique<CStationServices>();
    // With an empty name no token is given, and the station reads the default slot, halvik.
    if (!name.empty()) s->SetMailslotName("M:" + name);
    EXPECT_TRUE(s->CreateOwnMailslot()) << name;
    return s;
  }

  // Reads until the slot has nothing more to give. ReadStationRecord passes over malformed and own
  // records by itself, so one of them in the middle does not end the loop.
  static std::vector<CStationRecord> drain(CStationServices& s) {
    std::vector<CStationRecord> records;
    while (auto r = s.ReadStationRecord()) records.push_back(*r);
    return records;
  }

  fs::path base_;
  RecordingLog log;
  RecordingHost host;
};

TEST_F(StationServicesTest, CommandLineTokensNameTheSlotsAndTargets) {
  struct Case {
    std::vector<std::string> tokens;
    std::string station;
    std::string own;
    std::vector<std::string> targets;
  } cases[] = {
      {{}, "", "halvik", {"halvik"}},
      {{"M:ST1"}, "ST1", "ST1", {"ST1"}},
      {{"M:ST1", "M:"}, "", "ST1", {"ST1"}},  // a short M token empties the name only
      {{"W:ST2", "M:ST1", "W:ST3"}, "ST1", "ST1", {"ST1", "ST2", "ST3"}},
      {{"M:ST1", "W:", "WX", "W:ST2", "W:ST3", "W:ST4", "W:ST5"}, "ST1", "ST1", {"ST1", "ST2", "ST3", "ST4"}},
  };
  // The own slot stands first among the targets whatever the token order, as W:ST2 before M:ST1
  // shows. In the last case W: and WX carry no name and are passed over, and W:ST5 is dropped
  // because three targets beside the own one are the limit.
  for (const Case& c : cases) {
    CStationServices s;
    for (const std::string& t : c.tokens) t[0] == 'M' ? s.SetMailslotName(t) : s.AddMailslotTarget(t);
    std::vector<std::string> targets;
    for (const std::string& t : c.targets) targets.push_back(kTargetPrefix + t);
    SCOPED_TRACE(::testing::PrintToString(c.tokens));
    EXPECT_EQ(s.GetStationName(), c.station);
    EXPECT_EQ(s.GetOwnMailslotName(), kSlotPrefix + c.own);
    EXPECT_EQ(s.GetTargetMailslotNames(), targets);
  }
}

TEST_F(StationServicesTest, RecordsFromAnotherProcessReachTheirTargets) {
  // The peer sends as workstation 1. A reader skips records that carry its own number, so this
  // process needs a different one or the slots would seem empty.
  StationGlobals().byWorkstation = 9;
  auto plain = station("");  // reads "halvik"
  auto st1 = station("ST1");
  auto st2 = station("ST2");
  auto st3 = station("ST3");

  // Without tokens a zero request goes to "halvik" only, and is logged there.
  EXPECT_EQ(runPeer({"send", "1", "2", "", "1"}), 1);
  // After the word send the peer takes workstation, kind, text, number of sends and then the
  // tokens. Its exit code counts the sends that worked: two sends to three targets below give 2,
  // not 6.
  auto got = drain(*plain);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].byKind, stationkind::ZeroRequest);
  EXPECT_EQ(got[0].byWorkstation, 1);
  // The row holds event 250, then kind 2, the sending workstation 1, the target device 0 and the
  // empty text in braces.
  EXPECT_EQ(log.rows, std::vector<std::string>{"250 2 1 0 {}"});
  for (auto* s : {st1.get(), st2.get(), st3.get()}) EXPECT_TRUE(drain(*s).empty());

  // Kind 1 goes to every target, with consecutive sequence numbers.
  EXPECT_EQ(runPeer({"send", "1", "1", "  12340 lb", "2", "M:ST1", "W:ST2", "W:ST3"}), 2);
  for (auto* s : {st1.get(), st2.get(), st3.get()}) {
    got = drain(*s);
    ASSERT_EQ(got.size(), 2u) << s->GetStationName();
    EXPECT_EQ(got[0].nSequence, 1u);
    EXPECT_EQ(got[1].nSequence, 2u);
    EXPECT_EQ(got[1].strText, "  12340 lb");
  }
  // Once the sender has a name of its own, halvik is no longer among its targets.
  EXPECT_TRUE(drain(*plain).empty());

  // Every other kind goes to the first target only.
  EXPECT_EQ(runPeer({"send", "1", "25", "T100", "1", "W:ST2", "M:ST1", "W:ST3"}), 1);
  // ST1 gets the record although W:ST2 came earlier on the command line, because the slot of the M
  // token leads the target list.
  got = drain(*st1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].strText, "T100");
  EXPECT_TRUE(drain(*st2).empty());
  EXPECT_TRUE(drain(*st3).empty());

  // A send to a station that does not listen fails; the reached ones still get it.
  EXPECT_EQ(runPeer({"send", "1", "1", "0", "1", "M:ST1", "W:NOBODY", "W:ST3"}), 0);
  // The run returned 0 since one of three targets was missed, yet the other two hold the record. A
  // failed send therefore does not mean that nobody received it.
  EXPECT_EQ(drain(*st1).size(), 1u);
  EXPECT_EQ(drain(*st3).size(), 1u);
}

TEST_F(StationServicesTest, ReaderDropsMalformedRecordsAndSkipsItsOwn) {
  StationGlobals().byWorkstation = 4;
  auto st = station("ST1");

  CStationRecord good;
  good.byWorkstation = 2;
  good.byToDevice = 5;
  good.byKind = stationkind::DeviceText;
  good.strText = "^BZ^C";
  // Writes raw bytes straight into the slot, past the encoder, so that sizes, kinds and texts can
  // go out that EncodeStationRecord would not produce.
  auto send = [](const void* data, std::size_t size) {
    std::error_code ec;
    auto w = platform::ipc::MailslotWriter::open(kTargetPrefix + "ST1", ec);
    ASSERT_FALSE(ec);
    w.write(data, size);
  };
  StationRecordBytes b = EncodeStationRecord(good);
  send(b.data(), 151);  // wrong size
  send(b.data(), 152);
  StationRecordBytes unknownKind = b;
  unknownKind[147] = 77;
  send(unknownKind.data(), 152);
  StationRecordBytes unterminated = b;
  // Fills offsets 7 to 146, all 140 text bytes, so that no terminator is left.
  std::fill(unterminated.begin() + 7, unterminated.begin() + 147, 'x');
  send(unterminated.data(), 152);
  CStationRecord own = good;
  own.byWorkstation = 4;
  StationRecordBytes ownBytes = EncodeStationRecord(own);
  send(ownBytes.data(), 152);

  auto got = drain(*st);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], good);
  // A text that fills its bytes is read up to its last one.
  EXPECT_EQ(got[1].strText, std::string(139, 'x'));
  // Five buffers went in. The short one and the one with kind 77 are counted here; the record from
  // the own workstation 4 is skipped without being counted or logged.
  EXPECT_EQ(st->GetDroppedRecords(), 2u);
  EXPECT_EQ(log.rows, (std::vector<std::string>{"250 155 2 5 {^BZ^C}", "250 155 2 5 {" + std::string(139, 'x') + "}"}));
}

TEST_F(StationServicesTest, SequenceNumbersCountEverySendEvenAFailedOne) {
  CStationServices sender;
  sender.SetMailslotName("M:ST7");
  sender.Record().byWorkstation = 1;
  sender.Record().byKind = stationkind::TranStored;
  EXPECT_EQ(sender.SendStationRecord(), 0);  // nobody listens yet
  EXPECT_EQ(sender.SendStationRecord(), 0);
  // The sender puts workstation 1 into its record, so the reading side takes another number in
  // order not to skip it as its own.
  StationGlobals().byWorkstation = 2;
  auto st7 = station("ST7");
  EXPECT_EQ(sender.SendStationRecord(), 1);
  auto got = drain(*st7);
  ASSERT_EQ(got.size(), 1u);
  // The two failed sends used up 1 and 2. The counter holds the number for the next send, so it
  // stands at 4 after the third.
  EXPECT_EQ(got[0].nSequence, 3u);
  EXPECT_EQ(sender.GetSendCounter(), 4u);
}

// Waits up to about 10 seconds, 1000 times 10 ms, for the file with which a child says that it is
// ready. A failed ASSERT leaves this function but not the calling test.
void waitForFile(const fs::path& file) {
  for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(file)) << file;
}

TEST_F(StationServicesTest, SecondStartWithTheSameStationNameRaisesTheFirstAndEnds) {
  const fs::path ready = base_ / "ready";
  const std::string stop = (base_ / "stop").string();
  std::error_code ec;
  // The child holds the name ST9 until the stop file appears. Waiting for its ready file keeps the
  // check below from running before the name is taken.
  auto first = platform::ipc::ChildProcess::start(peer(), {"hold", "ST9", ready.string(), stop}, {}, ec);
  ASSERT_FALSE(ec);
  waitForFile(ready);

  // No desktop is handed over with SetDesktop, so the services use the platform desktop of this
  // program. It must exist before the check, which has to raise the window of the first instance.
  platform::win::Loop loop;
  platform::win::Desktop desktop(loop);
  CStationServices second;
  second.SetMailslotName("M:ST9");
  EXPECT_EQ(second.CheckSingleInstance(), 0);

  CStationServices other;  // another station name is not in the way
  other.SetMailslotName("M:ST10");
  // A passed check also takes the name: other keeps ST10 while it lives, which is why the peer run
  // after it ends with 3.
  EXPECT_EQ(other.CheckSingleInstance(), 1);
  EXPECT_EQ(runPeer({"hold", "ST10", (base_ / "r2").string(), stop}), 3);  // held here now

  // The stop file lets the child end. Its end must be awaited before the last check, since the
  // name is not free earlier.
  std::ofstream(stop) << "stop\n";
  auto status = first.wait(20s);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0) << "4: the first instance's window was not raised";
  EXPECT_EQ(second.CheckSingleInstance(), 1);  // free once the first has ended

  FakeDesktop fake;
  CStationServices unnamed;  // without a station name there is no check
  unnamed.SetDesktop(&fake);
  EXPECT_EQ(unnamed.CheckSingleInstance(), 1);
  EXPECT_EQ(unnamed.CheckSingleInstance(), 1);
  EXPECT_TRUE(fake.raised.empty());
}

TEST_F(StationServicesTest, UpdateProgramOfAnotherProcessGetsTheNotice) {
  const fs::path ready = base_ / "ready";
  std::error_code ec;
  auto update = platform::ipc::ChildProcess::start(peer(), {"update", ready.string()}, {}, ec);
  ASSERT_FALSE(ec);
  waitForFile(ready);

  platform::win::Loop loop;
  platform::win::Desktop desktop(loop);
  CStationServices s;
  s.SetMailslotName("M:ST1");  // the station name is not in the title
  // The child ends with 0 once the notice has arrived. Waiting for that end before the second call
  // makes sure that its window is gone by then.
  EXPECT_TRUE(s.NotifyUpdateProgram());
  auto status = update.wait(20s);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(s.NotifyUpdateProgram());  // gone
}

// Polls a file written by a started program for up to about 5 seconds until it has the expected
// number of lines. Each round reads from the beginning again; after the last one the lines found
// so far are returned, and the caller's comparison fails if some are missing.
std::vector<std::string> readLines(const fs::path& file, std::size_t expected) {
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= expected) break;
    std::this_thread::sleep_for(10ms);
  }
  return lines;
}

TEST_F(StationServicesTest, StartProgramHandsOverPlacementAndArgumentsWithoutAShell) {
  const fs::path programs = base_ / "programs";
  fs::create_directories(programs);
  // Both links lead to the peer, which writes the arguments it receives into a file for the test
  // to read. The formatter gets no link, as the last part needs a program that is not there.
  fs::create_symlink(peer(), programs / "StationSetup");
  fs::create_symlink(peer(), programs / "Updateu");

  CStationServices s;
  s.SetProgramFolder(programs.string());
  const std::vector<std::string>& messages = host.shown;
  const fs::path own = base_ / "own.txt";
  s.SetOwnCommandLine({"args-out", own.string(), "M:ST1", "W:ST2"});

  // Kind 2 without arguments passes this program's own command line on.
  EXPECT_EQ(s.StartProgram({10, 20, 640, 480, 3}, programkind::Setup, {}), 1);
  // The placement travels in front as a single argument with its five numbers, and the own command
  // line follows unchanged, which makes five lines.
  EXPECT_EQ(readLines(own, 5),
            (std::vector<std::string>{"--window=10,20,640,480,3", "args-out", own.string(), "M:ST1", "W:ST2"}));

  // A wide program starts the others under their u names; every argument
  // arrives as it was given.
  s.SetWideProgram(true);
  const fs::path given = base_ / "given.txt";
  // Quotes, semicolon, pipe and the bracketed command would all mean something to a shell. If one
  // were involved, touch would create the file whose absence is checked below.
  const std::string odd = "/B:\"my folder\";$(touch " + (base_ / "hacked").string() + ")|x";
  EXPECT_EQ(s.StartProgram({-5, 0, 800, 600, 1}, programkind::Update, {"args-out", given.string(), odd}), 1);
  EXPECT_EQ(readLines(given, 4), (std::vector<std::string>{"--window=-5,0,800,600,1", "args-out", given.string(), odd}));
  EXPECT_FALSE(fs::exists(base_ / "hacked"));
  EXPECT_TRUE(messages.empty());

  // A program that is not there: message 184 with the command line.
  s.SetWideProgram(false);
  // The missing formatter and the number 9 both return 0 and show one message each. The first
  // message quotes the program's path and puts the arguments after it.
  EXPECT_EQ(s.StartProgram({}, programkind::Formatter, {"X"}), 0);
  EXPECT_EQ(s.StartProgram({}, 9, {}), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "184 48 \"" + (programs / "Form").string() + "\" X");
}

TEST(StartPlacement, OnlyAWellFormedLeadingArgumentIsTaken) {
  struct Case {
    std::vector<std::string> args;
    bool taken;
  } cases[] = {
      {{"--window=1,-2,300,400,3", "M:ST1"}, true},
      {{"--window=1,2,3,4"}, false},
      {{"--window=1,2,3,4,5,6"}, false},
      {{"--window=1,2,3,4,5x"}, false},
      {{"--window=a,2,3,4,5"}, false},
      {{"--window=1,2,,4,5"}, false},
      {{"M:ST1", "--window=1,2,3,4,5"}, false},
      {{}, false},
  };
  // Taken by value because TakeStartPlacement removes the argument it accepts from the list; a
  // refused one must stay there for the caller.
  for (Case c : cases) {
    const auto before = c.args;
    auto placement = TakeStartPlacement(c.args);
    EXPECT_EQ(placement.has_value(), c.taken) << ::testing::PrintToString(before);
    EXPECT_EQ(c.args.size(), before.size() - (c.taken ? 1 : 0));
  }
  std::vector<std::string> args{EncodeStartPlacement({1, -2, 300, 400, 3})};
  EXPECT_EQ(TakeStartPlacement(args), (CWindowPlacement{1, -2, 300, 400, 3}));
}

TEST(NotifyUpdateProgram, FindsTheUpdateWindowByProductTitleWhateverTheStationName) {
  FakeDesktop desktop;
  CStationServices s;
  s.SetMailslotName("M:ST1");
  EXPECT_FALSE(s.NotifyUpdateProgram());  // no desktop in this program
  s.SetDesktop(&desktop);
  EXPECT_FALSE(s.NotifyUpdateProgram());  // no update program
  // This title begins with the station name and must not be chosen; the posts below go to 7, the
  // window with the product title.
  desktop.windows["ST1  Update Program"] = 5;
  desktop.windows["Halvik  Update Program"] = 7;
  EXPECT_TRUE(s.NotifyUpdateProgram());
  EXPECT_TRUE(s.NotifyUpdateProgram());
  EXPECT_EQ(desktop.finds, 2);  // the window found is remembered
  // With id 7 gone from the map the remembered window is no longer valid, so the next call has to
  // search again. The posts show that nothing more was sent to 7.
  desktop.windows["Halvik  Update Program"] = 8;  // a new update program
  EXPECT_TRUE(s.NotifyUpdateProgram());
  EXPECT_EQ(desktop.finds, 3);
  EXPECT_EQ(desktop.posts, (std::vector<std::pair<IStationDesktop::WindowId, int>>{{7, 2021}, {7, 2021}, {8, 2021}}));
}

}  // namespace
