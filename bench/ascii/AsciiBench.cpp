// Record export files: 100,000 value lines of a record with every field type
// written with WriteExport and read back with SetFromCsv, against the same
// lines written with std::ofstream and read with std::getline, split only on
// commas. Prints the ratio of the two.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/ascii/AsciiFile.h"
#include "common/ascii/CsvFields.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldRate.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/records/TblData.h"

namespace {

// Times a record export written and read back line by line against the same bytes handled by plain
// streams, and prints how many times slower the record way is. WriteRecordFile makes the file for
// both sides: the record benchmark calls it inside its timed loop, the plain one once beforehand.
// RatioReporter collects the times, and main looks both runs up by name once they have finished.
// The files share one temporary folder, which main removes at the end.
constexpr int kLines = 100000;

// The folder is made on the first call and its name kept for later ones. mkdtemp writes the final
// name over the X's, so the template has to be a writable array.
std::string TempFolder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/asciibench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return folder;
}

// The order here fixes the indexes WriteRecordFile passes to At: 0 is ID, 7 is GROSSWT, 9 is
// RATEWT.
void AddFields(CTblData& r) {
  r.AddField("ID", FLD_STRING, 0, 20, "");
  r.AddField("DESC", FLD_STRING, 0, 40, "");
  r.AddField("AMT", FLD_DOUBLE, 0, 0, "");
  r.AddField("QTY", FLD_LONGINT, 0, 0, "");
  r.AddField("BIN", FLD_BYTE, 0, 0, "");
  r.AddField("VOID", FLD_BOOL, 0, 0, "");
  r.AddField("TIMEIN", FLD_TIME, 0, 0, "");
  r.AddField("GROSSWT", FLD_WEIGHT, 0, 0, "");
  r.AddField("TAREWT", FLD_WEIGHT, 0, 0, "");
  r.AddField("RATEWT", FLD_RATE, 0, 0, "");
}

// The record's items, set directly.
template <class Item>
Item& At(CTblData& r, int index) {
  // The cast is unchecked, so Item must be the class that belongs to the field type added at this
  // index.
  return static_cast<Item&>(*r.FieldAt(index));
}

void WriteRecordFile(const std::string& path) {
  CTblData r(nullptr, "X");
  AddFields(r);
  CAsciiFile file;
  file.Open(path, CAsciiFile::modeCreate);
  r.WriteAscii(file);
  // The comma, the quotes and the two-byte UTF-8 letter make the value need quoting and go beyond
  // ASCII.
  At<CFldString>(r, 1).SetStored("Gravel, washed \"A\" caf\xC3\xA9");
  At<CFldWeight>(r, 8).SetStored(CWtValue(12.5, WTU_SHORTTON));
  At<CFldRate>(r, 9).SetStored(CRateValue(8.75, WTU_SHORTTON));
  std::string id;
  for (int i = 0; i < kLines; ++i) {
    id.assign(1, 'V');
    id += std::to_string(i);
    At<CFldString>(r, 0).SetStored(id);
    At<CFldDouble>(r, 2).SetStored(12.5 + i);
    At<CFldLongInt>(r, 3).SetStored(i);
    At<CFldByte>(r, 4).SetStored(static_cast<std::uint8_t>(i % 7));
    At<CFldBool>(r, 5).SetStored(i % 2 != 0);
    At<CFldTime>(r, 6).SetStored(CDateTime(2026, 12, 19, 8, i % 60, 5));
    // The remainder is taken first: i = 1234 gives 30000 + 234 * 20 = 34680.
    At<CFldWeight>(r, 7).SetStored(CWtValue(30000 + i % 1000 * 20, WTU_POUND));
    r.WriteExport(file, false);
  }
  file.Close();
}

void BM_RecordLines(benchmark::State& state) {
  std::string path = TempFolder() + "/RECORD.ASC";
  for (auto _ : state) {
    WriteRecordFile(path);
    CTblData r(nullptr, "X");
    AddFields(r);
    CAsciiFile file;
    file.Open(path, CAsciiFile::modeRead);
    std::string line;
    // The first line holds the column names that SetFromCsv matches values by, so it is not
    // counted in read.
    file.ReadLine(line);
    CCsvFields columns(line);
    int read = 0;
    while (file.ReadLine(line)) {
      r.SetFromCsv(columns, line);
      ++read;
    }
    if (read != kLines) state.SkipWithError("lines lost");
    benchmark::DoNotOptimize(r.GetLong("QTY"));
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RecordLines)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_PlainLines(benchmark::State& state) {
  // The same bytes, made once.
  std::string source = TempFolder() + "/SOURCE.ASC";
  WriteRecordFile(source);
  std::vector<std::string> lines;
  {
    std::ifstream in(source, std::ios::binary);
    // getline drops the line feed; it is put back so that the copy has the same bytes.
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  }
  std::string path = TempFolder() + "/PLAIN.ASC";
  for (auto _ : state) {
    {
      // The inner scope closes the stream, and so flushes it, before the file is opened for
      // reading.
      std::ofstream out(path, std::ios::binary);
      for (const std::string& l : lines) out << l;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> values;
    std::size_t count = 0;
    while (std::getline(in, line)) {
      values.clear();
      std::size_t start = 0;
      for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        values.push_back(line.substr(start, comma - start));
      // What follows the last comma: "a,b" gives "a" in the loop and "b" here.
      values.push_back(line.substr(start));
      count += values.size();
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto record = reporter.Find("BM_RecordLines/");
  const auto plain = reporter.Find("BM_PlainLines/");
  // A run that was filtered out or failed has no times, and then no ratio is printed.
  if (record && plain && plain->real > 0 && plain->cpu > 0)
    std::printf("record lines / plain lines (fastest of each): %.2f real time, %.2f CPU time (target: within 3)\n",
                record->real / plain->real, record->cpu / plain->cpu);
  std::filesystem::remove_all(TempFolder());
  return 0;
}
