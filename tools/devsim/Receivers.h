#pragma once
// The receiving ends of the simulated devices: what the station sends is cut
// into requests, display texts and printed text here. Plain objects without
// threads; the simulator feeds them on its own thread under its lock.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// Splits what arrives into text and requests (fixed byte strings such as an
// enquiry). A request split over two reads is still found; of two requests
// starting at the same byte the longer one wins.
class RequestSplitter {
 public:
  explicit RequestSplitter(std::vector<std::string> requests = {});
  // Calls onText and onRequest (with the request's index) in arrival order.
  // Text that may be the start of a request is held back until it is known.
  void feed(std::string_view bytes, const std::function<void(std::string_view)>& onText,
            const std::function<void(size_t)>& onRequest);

 private:
  std::vector<std::string> requests_;
  std::string pending_;
};

// A prompting terminal's display of `lines` lines of `width` characters. A
// display text is '|', then control bytes and the characters to show, ended
// by DEL (0x7F). Controls: 0x01 cursor home, 0x16 start of the next line, CR
// start of the current line; characters are written at the cursor, go on to
// the next line at the end of one, and are lost past the last line. Other
// control bytes in a text are ignored. Bytes outside display texts are kept
// as they came.
class TerminalDisplay {
 public:
  explicit TerminalDisplay(int lines = 2, int width = 20);
  void feed(std::string_view bytes);
  // The display now, one text a line, each `width` characters.
  std::vector<std::string> lines() const;
  // The display after each completed text: its lines without trailing
  // blanks, joined by '\n', blank lines at the end left out.
  const std::vector<std::string>& screens() const { return screens_; }
  const std::string& other() const { return other_; }
  void forget();  // screens and other bytes; the display stays as it is

 private:
  std::string screenText() const;
  int lines_, width_;
  std::vector<std::string> cells_;
  int row_ = 0, col_ = 0;
  bool inText_ = false;
  std::vector<std::string> screens_;
  std::string other_;
};

// A scoreboard: STX starts a text, CR ends it and shows it whole; a form
// feed in a text blanks the board instead. Bytes outside texts are kept.
class ScoreboardDisplay {
 public:
  void feed(std::string_view bytes);
  const std::string& current() const { return current_; }
  // Every text shown, in order ("" for a blanking).
  const std::vector<std::string>& shown() const { return shown_; }
  const std::string& other() const { return other_; }
  void forget();

 private:
  bool inText_ = false;
  bool blank_ = false;
  std::string text_, current_;
  std::vector<std::string> shown_;
  std::string other_;
};

// A text printer. A job begins with `start` and ends with `stop` (the station
// frames tickets with the device's print start and stop commands); bytes
// outside jobs pass through feed() to the device's other receivers, or, for
// a printer on a line of its own (printAll), print too, a `stop` ending the
// job. Printed text is also cut into lines (CR LF, CR or LF end one).
class Printer {
 public:
  Printer(std::string start = "\x1b@", std::string stop = "\x0c", bool printAll = false);
  // Returns the bytes that were not printed.
  std::string feed(std::string_view bytes);
  // Completed jobs, their text without the start and stop bytes.
  const std::vector<std::string>& jobs() const { return jobs_; }
  // Completed lines of printed text, without their line ends.
  const std::vector<std::string>& lines() const { return lines_; }
  void forget();

 private:
  void print(std::string_view text);
  void endJob();
  std::string start_, stop_;
  bool all_;
  bool inJob_ = false;
  std::string pending_;  // a start or stop that may be split over two reads
  std::string job_, line_;
  bool afterCr_ = false;
  std::vector<std::string> jobs_, lines_;
};

}  // namespace devsim
