// HXConfig and HXConfigu loaded as the programs load them: from the program
// folder by absolute path, every export looked up by name.
#include "common/config/ConfigExports.h"
#include "common/config/ConfigFolder.h"
#include "common/config/ConfigRecord.h"
#include "common/config/tests/TestFolder.h"

#include "platform/module/Library.h"
#include "platform/sys/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::module::Library;

namespace {

// Offsets in the record (not the file) that the raw-byte checks look at.
struct Offsets {
  // Byte offsets from the start of the record. In the file the five tag bytes come first, so the
  // tests add 5 to them.
  std::size_t dbFile, dbPassword, autoSelect, savedText, dbType, colours, workstation, placement,
      reportVersion, languageNumber, themeName, captureMask, reserved2;
};

struct Narrow {
  using Ch = char;
  static constexpr char kLibrary[] = "HXConfig.dll";
  static constexpr char kFile[] = "HALVIK.CFG";
  // The last offset checks against the file size: 1420 plus 76 reserved bytes is a record of 1496,
  // and with the tag a file of 1501 bytes.
  static constexpr Offsets kAt{0, 400, 1198, 1202, 1223, 1224, 1344, 1346, 1366, 1367, 1368, 1419, 1420};
  static std::string text(std::string_view utf8) { return platform::sys::utf8ToCp1252(utf8); }
};

struct Wide {
  using Ch = char16_t;
  static constexpr char kLibrary[] = "HXConfigu.dll";
  static constexpr char kFile[] = "HALVIKU.CFG";
  // Texts take two bytes a unit here, so the offsets drift from the narrow ones: savedText is 21
  // units in both, 1202 to 1223 there and 2395 to 2437 here. The end is 2684 + 76 = 2760, or 2765
  // with the tag.
  static constexpr Offsets kAt{0, 800, 2391, 2395, 2437, 2438, 2558, 2560, 2580, 2581, 2582, 2683, 2684};
  static std::u16string text(std::string_view utf8) { return platform::sys::utf8ToUtf16(utf8); }
};

struct Shown {
  std::string text, caption;
  unsigned style;
};

// The message handler the tests install: records every message and answers
// with `answer`.
std::vector<Shown> shown;
int answer = kConfigAnswerNo;
// Copies both texts, because the pointer it gets belongs to a string that need not outlive the
// call. The answer is looked up at the time of the call, so a test can change it between two
// reads.
int recordMessage(void*, const char* text, const char* caption, unsigned style) {
  shown.push_back({text, caption, style});
  return answer;
}

// Builds the number byte by byte, since the positions asked for are not multiples of four: the
// narrow colours start at 5 + 1224 = 1229. The unsigned cast keeps a byte of 0x80 or more from
// spreading its sign over the higher bytes.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Runs the same checks on both builds; B supplies the library, the file name, the offsets and the
// text conversion. The tests call the library through the pointers looked up here, so nothing is
// linked against it.
template <class B>
class HXConfigTest : public ::testing::Test {
 protected:
  using Ch = typename B::Ch;
  using Record = BasicConfigRecord<Ch>;
  using Exports = ConfigExports<Ch>;
  static constexpr std::size_t kFileSize = kConfigFileSize<Ch>;

  // Members are initialised in the order they are declared: configDir takes its value from dir,
  // and the function pointers below come from lib. Keep that order.
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  // With no value set, the defaults test expects the password the build was configured with; it
  // puts a value of its own later.
  ScopedEnv password{"HALVIK_DEFAULT_DB_PASSWORD", nullptr};
  Library lib{B::kLibrary, HALVIK_BIN_DIR};
  typename Exports::Read* read = lib.function<typename Exports::Read>("Read");
  typename Exports::Write* write = lib.function<typename Exports::Write>("Write");
  typename Exports::SetDefaults* setDefaults = lib.function<typename Exports::SetDefaults>("SetDefaults");
  typename Exports::SetMessageHandler* setHandler =
      lib.function<typename Exports::SetMessageHandler>("SetMessageHandler");

  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // A fatal failure here skips the test body, so the tests may call these pointers without
    // checking them.
    ASSERT_TRUE(read && write && setDefaults && setHandler);
    // shown and answer are globals shared by the tests, so what an earlier test left is cleared
    // before the handler goes in.
    shown.clear();
    answer = kConfigAnswerNo;
    setHandler(&recordMessage);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the pointer may be null. The library keeps the
    // handler in a variable of its own, so it is taken out again after the test.
    if (setHandler) setHandler(nullptr);
  }

  std::string path() const { return dir / B::kFile; }

  // A record that differs from the defaults in every field, reserved bytes too.
  static Record sample() {
    Record r;
    // Fills the reserved bytes and the number fields not set below with 0x5A, a value no default
    // has, so a byte that was wrongly changed or left alone shows up.
    std::memset(&r, 0x5A, sizeof r);
    r.forEachText([](auto& t) { t.set(B::text("x")); });
    r.dbFile.set(B::text("SITE.MDB"));
    r.dbPassword.set(B::text("s\u00E9cret"));
    r.savedText.set(B::text("OP7"));
    r.themeName.set(B::text("Night"));
    r.autoSelectNumberFields = 0;
    r.dbType = 0;
    // One colour out of thirty gets a value with distinct bytes, which shows both a wrong index
    // and a wrong byte order.
    r.colours[13] = 0x00123456;
    r.workstation = 3;
    r.windowPlacement[0] = -8, r.windowPlacement[2] = 800, r.windowPlacement[4] = 3;
    r.reportVersion = 9;
    r.languageNumber = 4;
    r.captureMask = 5;
    return r;
  }

  // Unit i of the text field at record offset `at`, from the file's bytes.
  static Ch unitAt(const std::string& file, std::size_t at, std::size_t i) {
    // For unit 3 of the wide theme name this is 5 + 2582 + 3 * 2 = 2593.
    const std::size_t p = 5 + at + i * sizeof(Ch);
    if constexpr (sizeof(Ch) == 1) {
      return file[p];
    } else {
      // The low byte comes first. Both go through unsigned char, or a byte such as 0xE9 would turn
      // negative and spoil the upper half.
      return static_cast<Ch>(static_cast<unsigned char>(file[p]) | static_cast<unsigned char>(file[p + 1]) << 8);
    }
  }
  static std::basic_string<Ch> textAt(const std::string& file, std::size_t at) {
    std::basic_string<Ch> s;
    // Stops at the first zero unit and has no other bound, so the field must hold a terminator.
    for (std::size_t i = 0; unitAt(file, at, i) != Ch{}; ++i) s.push_back(unitAt(file, at, i));
    return s;
  }
  static std::string bytesOf(const Record& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
  // Builds the file without calling Write, so a test can also store records that Write would have
  // altered.
  static std::string validFile(const Record& r) { return std::string("1.008") + bytesOf(r); }
};

using Builds = ::testing::Types<Narrow, Wide>;
// Gives the typed tests readable names in the output instead of the numbers GoogleTest uses by
// default.
class BuildNames {
 public:
  template <class B>
  static std::string GetName(int) {
    return std::is_same_v<B, Narrow> ? "Narrow" : "Wide";
  }
};
TYPED_TEST_SUITE(HXConfigTest, Builds, BuildNames);

// Starts from a record with no default in it, so a field that setDefaults skips keeps a value the
// checks can tell apart.
TYPED_TEST(HXConfigTest, SetDefaultsFillsTheDefaultedFieldsOnly) {
  using B = TypeParam;
  auto r = TestFixture::sample();
  const auto before = r;
  ASSERT_EQ(this->setDefaults(&r), 1);

  EXPECT_EQ(r.dbFile.get(), B::text("QETDATA.MDB"));
  EXPECT_EQ(r.dbPassword.get(), B::text(HALVIK_DEFAULT_DB_PASSWORD));
  EXPECT_EQ(r.themeName.get(), B::text("Halvik 2004"));
  EXPECT_TRUE(r.dbPath.empty() && r.autoLoginOperator.empty() && r.reportsPath.empty() && r.connectString.empty());
  EXPECT_EQ(r.autoSelectNumberFields, 1);
  EXPECT_EQ(r.dbType, 1);
  EXPECT_EQ(r.workstation, 1);
  EXPECT_EQ(r.preferredScale, 1);
  EXPECT_EQ(r.reportVersion, 10);
  EXPECT_EQ(r.mediaPlayer, 1);
  EXPECT_EQ(r.captureMask, 0);
  const std::uint32_t colours[kColourItems] = {
      0xC0C0C0, 0x0000D0, 0xFF8000, 0xC0C0C0, 0xFF0080, 0x808000, 0xC0C0C0, 0x008080, 0x4080FF, 0xC08080,
      0x40FF00, 0x0000D0, 0xFFFFFF, 0x0000FF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x0000FF,
      0xFF00FF, 0x787878, 0xFFFFFF, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  for (int i = 0; i < kColourItems; ++i) EXPECT_EQ(r.colours[i], colours[i]) << "colour " << i;

  // Not touched: the kept operator, the placement, the language, the reserved bytes.
  EXPECT_EQ(r.savedText.get(), B::text("OP7"));
  // Compared as raw bytes with the copy taken before the call; sample sets just some of the
  // entries, and the rest must survive as well.
  EXPECT_EQ(std::memcmp(r.windowPlacement, before.windowPlacement, sizeof r.windowPlacement), 0);
  EXPECT_EQ(r.languageNumber, 4);
  EXPECT_EQ(std::memcmp(r.reserved1, before.reserved1, sizeof r.reserved1), 0);
  EXPECT_EQ(std::memcmp(r.reserved2, before.reserved2, sizeof r.reserved2), 0);

  // The password is a setting whose default is the build's value.
  this->password.put("p\u00E4ss");
  // The second call in the same process must give the new password, so the setting may not be read
  // once and then kept.
  ASSERT_EQ(this->setDefaults(&r), 1);
  EXPECT_EQ(r.dbPassword.get(), B::text("p\u00E4ss"));

  EXPECT_TRUE(fs::is_empty(this->dir.path()));  // no file touched
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(this->setDefaults(nullptr), 0);
}

TYPED_TEST(HXConfigTest, WriteLaysTheRecordOutAtItsOffsetsAndReadGivesItBack) {
  using B = TypeParam;
  constexpr Offsets at = B::kAt;
  writeBytes(this->path(), "an older file, open to others");
  // The old file starts out readable by others, so the 0600 found further down must come from the
  // replacement and not from the file that was there.
  fs::permissions(this->path(), fs::perms(0644));

  const auto r = TestFixture::sample();
  ASSERT_EQ(this->write(&r, nullptr), 1);
  const std::string file = readBytes(this->path());
  ASSERT_EQ(file.size(), TestFixture::kFileSize);
  EXPECT_EQ(file.substr(0, 5), "1.008");
  EXPECT_EQ(file.substr(5), TestFixture::bytesOf(r));

  EXPECT_EQ(TestFixture::textAt(file, at.dbFile), B::text("SITE.MDB"));
  EXPECT_EQ(TestFixture::textAt(file, at.dbPassword), B::text("s\u00E9cret"));
  EXPECT_EQ(TestFixture::textAt(file, at.savedText), B::text("OP7"));
  EXPECT_EQ(TestFixture::textAt(file, at.themeName), B::text("Night"));
  EXPECT_EQ(le32(file, 5 + at.autoSelect), 0u);
  EXPECT_EQ(file[5 + at.dbType], 0);
  // Colour 13 lies 52 bytes into the colours; in the narrow file that is 5 + 1224 + 52 = 1281.
  EXPECT_EQ(le32(file, 5 + at.colours + 13 * 4), 0x00123456u);
  EXPECT_EQ(file[5 + at.workstation], 3);
  // le32 returns an unsigned number, so -8 is compared in its two's complement form, 0xFFFFFFF8.
  EXPECT_EQ(le32(file, 5 + at.placement), static_cast<std::uint32_t>(-8));
  EXPECT_EQ(le32(file, 5 + at.placement + 8), 800u);
  EXPECT_EQ(le32(file, 5 + at.placement + 16), 3u);
  EXPECT_EQ(file[5 + at.reportVersion], 9);
  EXPECT_EQ(file[5 + at.languageNumber], 4);
  EXPECT_EQ(file[5 + at.captureMask], 5);
  // substr runs to the end of the file, so this also proves that nothing follows the 76 reserved
  // bytes.
  EXPECT_EQ(file.substr(5 + at.reserved2), std::string(76, '\x5A'));

  EXPECT_EQ(modeOf(this->path()), fs::perms(0600));
  // A single entry in the folder means the replacement left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.path()), fs::directory_iterator()), 1);

  typename TestFixture::Record back;
  // Zeroed first, so the match below can come from nothing but the file.
  std::memset(&back, 0, sizeof back);
  ASSERT_EQ(this->read(&back, nullptr), 1);
  EXPECT_EQ(TestFixture::bytesOf(back), TestFixture::bytesOf(r));
  EXPECT_TRUE(shown.empty());
}

TYPED_TEST(HXConfigTest, BadFilesAreRefusedAndMayBeRecreatedWithDefaults) {
  using B = TypeParam;
  // Cases cut from a valid file differ from it in one respect, so the refusal has one cause.
  const std::string good = TestFixture::validFile(TestFixture::sample());
  const struct {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    // Where the text after an escape begins with a hex digit, the literal is split: "\x7FELF"
    // would take the E and F into the escape. The case with a NUL gives its length, 5, as the
    // string would otherwise end at the NUL.
    std::string inBrackets;           // "": the file's path
  } cases[] = {
      {"missing", std::nullopt, ""},
      {"older tag", "1.007" + good.substr(5), "1.007"},
      {"another file", "\x7F" "ELF\x02" + good.substr(5), "\x7F" "ELF\x02"},
      {"tag with a NUL", std::string("1.\0" "08", 5) + good.substr(5), "1."},
      {"one byte short", good.substr(0, good.size() - 1), "1.008"},
      {"tag only", "1.008", "1.008"},
      {"three bytes", "1.0", "1.0"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case afresh, since the previous one ended by writing a good file.
    fs::remove(this->path());
    if (c.file) writeBytes(this->path(), *c.file);
    const std::string expected =
        (c.file ? "Configuration file is incorrect version [" + c.inBrackets + "]"
                : "Error opening configuration file [" + this->path() + "] to read") +
        "\r\nWould you like to re-create the file using defaults";

    // No: the caller's record gets the defaults, the file stays as it was.
    shown.clear();
    answer = kConfigAnswerNo;
    auto r = TestFixture::sample();
    EXPECT_EQ(this->read(&r, nullptr), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_EQ(shown[0].caption, "Halvik");
    EXPECT_EQ(shown[0].style, kConfigMsgYesNo | kConfigMsgIconQuestion);
    EXPECT_EQ(r.dbFile.get(), B::text("QETDATA.MDB"));
    EXPECT_EQ(r.reportVersion, 10);
    // savedText is not among the defaulted fields, so the operator the caller passed in comes
    // through a failed read.
    EXPECT_EQ(r.savedText.get(), B::text("OP7"));
    EXPECT_EQ(fs::exists(this->path()), c.file.has_value());
    if (c.file) {
      EXPECT_EQ(readBytes(this->path()), *c.file);
    }

    // Yes: the file is written with the defaults and the kept fields.
    shown.clear();
    answer = kConfigAnswerYes;
    r = TestFixture::sample();
    // Even when the file has been re-created the read returns 0: the caller holds defaults, not
    // what was stored.
    EXPECT_EQ(this->read(&r, nullptr), 0);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(readBytes(this->path()), TestFixture::validFile(r));
    auto again = TestFixture::sample();
    // The new file must now pass the same checks that refused the old one.
    EXPECT_EQ(this->read(&again, nullptr), 1);
    EXPECT_EQ(TestFixture::bytesOf(again), TestFixture::bytesOf(r));
  }
}

TYPED_TEST(HXConfigTest, TextsAreTerminatedWithinTheirFields) {
  using B = TypeParam;
  using Ch = typename B::Ch;
  constexpr Offsets at = B::kAt;

  // A file whose texts have no terminator reads as texts cut to fit.
  auto raw = TestFixture::sample();
  // Fills the field to its last unit and leaves no room for a terminator. Reading puts one into
  // the last unit, so 30 units come back as 29 characters, and the 50 of the theme name as 49.
  for (std::size_t i = 0; i < 30; ++i) raw.dbFile.put(i, Ch('X'));
  for (std::size_t i = 0; i < 50; ++i) raw.themeName.put(i, Ch('Y'));
  writeBytes(this->path(), TestFixture::validFile(raw));
  typename TestFixture::Record r;
  ASSERT_EQ(this->read(&r, nullptr), 1);
  EXPECT_EQ(r.dbFile.get(), B::text(std::string(29, 'X')));
  EXPECT_EQ(r.themeName.get(), B::text(std::string(49, 'Y')));
  // The field after dbFile must be intact, which shows that the cut stayed within its own field.
  EXPECT_EQ(r.dbPath.get(), raw.dbPath.get());

  // A record whose text has none is written with one, cut to fit.
  for (std::size_t i = 0; i < 289; ++i) r.dbPassword.put(i, Ch('P'));
  // Write terminates the texts in a copy. Comparing with these bytes afterwards would catch a
  // terminator put into the caller's record.
  const auto before = TestFixture::bytesOf(r);
  ASSERT_EQ(this->write(&r, nullptr), 1);
  const std::string file = readBytes(this->path());
  EXPECT_EQ(TestFixture::textAt(file, at.dbPassword), B::text(std::string(288, 'P')));
  // The field has 289 units, numbered 0 to 288, so 288 characters remain and the last unit is the
  // terminator.
  EXPECT_EQ(TestFixture::unitAt(file, at.dbPassword, 288), Ch{});
  EXPECT_EQ(TestFixture::bytesOf(r), before);  // the caller's record is left alone
}

TYPED_TEST(HXConfigTest, AFailedWriteSaysSoAndCreatesNothing) {
  const std::string folder = this->dir / "gone";
  // The library is already loaded, so the folder has to be looked up at the time of the call and
  // not at load time.
  this->configDir.put(folder.c_str());
  const std::string path = folder + "/" + TypeParam::kFile;
  const auto r = TestFixture::sample();

  EXPECT_EQ(this->write(&r, nullptr), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error opening configuration file [" + path + "] to write");
  EXPECT_EQ(shown[0].caption, "Halvik");
  EXPECT_EQ(shown[0].style, kConfigMsgOk | kConfigMsgIconExclamation);

  // Re-creating after a failed read shows the question, then the write error.
  shown.clear();
  answer = kConfigAnswerYes;
  auto back = TestFixture::sample();
  // The answer Yes leads readRecord into writeRecord, whose own message becomes the second one.
  EXPECT_EQ(this->read(&back, nullptr), 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Error opening configuration file [" + path + "] to write");
  EXPECT_FALSE(fs::exists(folder));
}

TYPED_TEST(HXConfigTest, WithoutAHandlerNothingIsShownAndTheAnswerIsNo) {
  // Without a handler, show returns the answer its caller passed for that case; readRecord passes
  // No, so the defaults are filled in but not written.
  this->setHandler(nullptr);
  auto r = TestFixture::sample();
  EXPECT_EQ(this->read(&r, nullptr), 0);
  EXPECT_EQ(r.dbFile.get(), TypeParam::text("QETDATA.MDB"));
  EXPECT_FALSE(fs::exists(this->path()));
  // A null record is turned away before the file is looked at, so neither call shows or creates
  // anything.
  EXPECT_EQ(this->read(nullptr, nullptr), 0);
  EXPECT_EQ(this->write(nullptr, nullptr), 0);
  EXPECT_FALSE(fs::exists(this->path()));
  EXPECT_TRUE(shown.empty());
}

TEST(HXConfigBuildsTest, EachBuildKeepsItsOwnFile) {
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  // Both builds are in one process under the same export names, so each function must come from
  // its own library.
  Library narrow("HXConfig.dll", HALVIK_BIN_DIR), wide("HXConfigu.dll", HALVIK_BIN_DIR);
  ASSERT_TRUE(narrow.loaded() && wide.loaded()) << narrow.error() << wide.error();
  auto* readN = narrow.function<ConfigExports<char>::Read>("Read");
  auto* writeN = narrow.function<ConfigExports<char>::Write>("Write");
  auto* readW = wide.function<ConfigExports<char16_t>::Read>("Read");
  auto* writeW = wide.function<ConfigExports<char16_t>::Write>("Write");
  ASSERT_TRUE(readN && writeN && readW && writeW);

  ConfigRecord n{};
  ConfigRecordW w{};
  // Byte C4 is the letter U+00C4 in Windows-1252. The narrow record stores it as given, in one
  // byte, while the wide one keeps UTF-16 units, including the euro sign.
  n.dbFile.set("N\xC4RROW.MDB");  // Windows-1252 bytes
  w.dbFile.set(u"W\u00C4DE\u20AC.MDB");
  ASSERT_EQ(writeN(&n, nullptr), 1);
  ASSERT_EQ(writeW(&w, nullptr), 1);
  // 1501 is 5 + 1496 and 2765 is 5 + 2760. A change to either number means that files already
  // written no longer match the record.
  EXPECT_EQ(fs::file_size(dir / "HALVIK.CFG"), 1501u);
  EXPECT_EQ(fs::file_size(dir / "HALVIKU.CFG"), 2765u);

  ConfigRecord n2{};
  ConfigRecordW w2{};
  ASSERT_EQ(readN(&n2, nullptr), 1);
  ASSERT_EQ(readW(&w2, nullptr), 1);
  EXPECT_EQ(n2.dbFile.get(), "N\xC4RROW.MDB");
  EXPECT_EQ(w2.dbFile.get(), u"W\u00C4DE\u20AC.MDB");
}

TEST(HXConfigBuildsTest, OnlyTheExportsAreVisible) {
  for (const char* name : {"HXConfig.dll", "HXConfigu.dll"}) {
    Library lib(name, HALVIK_BIN_DIR);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    for (const char* e : {"Read", "Write", "SetDefaults", "SetMessageHandler"}) EXPECT_TRUE(lib.symbol(e)) << e;
    // Neither build exports helpers of its own: a helper found through a
    // build is the one copy of the shared libraries both use, so the two
    // builds cannot take each other's.
    std::string (*configPath)(std::string_view) = &ConfigPath;
    std::u16string (*toUtf16)(std::string_view) = &platform::sys::utf8ToUtf16;
    // This is the mangled form of ConfigPath taking a std::string_view; the cxx11 part is the tag
    // libstdc++ adds for a returned std::string. The lookup also searches the libraries this one
    // depends on, so the address must be the one the test program itself uses. A changed signature
    // needs a new string here.
    EXPECT_EQ(lib.symbol("_Z10ConfigPathB5cxx11St17basic_string_viewIcSt11char_traitsIcEE"),
              reinterpret_cast<void*>(configPath)) << name;
    EXPECT_EQ(lib.symbol("_ZN8platform3sys11utf8ToUtf16B5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE"),
              reinterpret_cast<void*>(toUtf16)) << name;
  }
}

}  // namespace
