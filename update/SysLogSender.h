#pragma once
// CSysLogSender: the outbox work of the mail exchange. It picks the SLSND
// rows that are due, keeps the entries the next update message carries
// (changes of this site and acknowledgements of the other's), marks the
// rows of a message the server took as sent, and deletes the rows the other
// site acknowledged. The mail route ignores SNDTO: every due row goes to
// the one other site.
#include <string>
#include <vector>

namespace platform::dao {
class Database;
}

// One line of an update message: a change (a = the row's ID, b = its
// EVENT, text = its DESC) or an acknowledgement (a = the other site's row,
// b = -1, no text).
struct OutboxEntry {
  int a = 0;
  int b = 0;
  std::string text;
};

class CSysLogSender {
 public:
  static constexpr int kAcknowledgement = -1;

  explicit CSysLogSender(platform::dao::Database& db) : m_db(db) {}

  void Add(int a, int b, std::string text);
  void Clear() { m_entries.clear(); }
  // Appends a change entry for each row not sent yet, or sent more than an
  // hour before `now` (an OLE date; 0 = the current local time).
  void SelectUnsent(double now = 0);
  // Marks the rows of the change entries as sent at `now` (0 = now).
  void MarkSent(double now = 0);
  // Deletes the row with that ID; a row that is not there is no error.
  void DeleteRow(int id);

  const std::vector<OutboxEntry>& Entries() const { return m_entries; }

 private:
  platform::dao::Database& m_db;
  std::vector<OutboxEntry> m_entries;
};
