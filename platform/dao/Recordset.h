#pragma once
// Recordsets: dynaset, snapshot and table types over one table or saved query.
//
// A dynaset keeps only the keys of its rows (read once when it opens, in
// filter and sort order) and reads a row when it becomes current. A snapshot
// copies its rows when it opens and never sees later changes. A table-type
// recordset covers the whole table in the order of its current index and
// offers Seek. Rows added through a recordset join it at its end; rows it
// deletes leave it.
//
// Every name in a filter, sort or criteria text must be a column of the
// source; every literal is bound as a parameter; anything else is refused
// with a DaoError (3075 syntax, 3070 unknown name, 3464 type mismatch).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/TableDef.h"
#include "platform/dao/Value.h"

namespace platform::dao {

enum class RecordsetType { Table, Dynaset, Snapshot };

enum class LockMode {
  Pessimistic,  // Edit takes the write lock and re-reads the row; Update cannot meet a changed row
  Optimistic,   // Edit re-reads the row; Update fails with 3197 when another user changed it meanwhile
  ReadOnly,
};

struct RecordsetOptions {
  std::string filter;          // Jet condition text, e.g. "[ID] = 'A' And [N] > 3"; empty: all rows
  std::string sort;            // Jet order text, e.g. "[A], [B] DESC"; empty: key (rowid) order
  LockMode lock = LockMode::Pessimistic;
  bool denyWrite = false;      // other users cannot write the table while this recordset is open
  bool appendOnly = false;     // opens with no rows; only AddNew
  std::string index;           // table type only: the index to order by ("PrimaryKey")
  bool seeChanges = true;      // dynasets always read a row afresh (edit, move); kept for callers that ask
};

enum class EditMode { None, Edit, Add };

enum class SeekOp { Equal, GreaterEqual, Greater, Less, LessEqual };
// "=", ">=", ">", "<", "<=" as DAO's Seek takes them; anything else throws 3001.
SeekOp parseSeekOp(std::string_view op);

// A position in a recordset that stays valid while the recordset is open.
struct Bookmark {
  std::int64_t key = 0;
  bool operator==(const Bookmark&) const = default;
};

struct FieldInfo {
  std::string name;
  FieldType type = FieldType::Text;
  int size = 0;
  int attributes = 0;
};

class Database;
class RecordsetImpl;

class Recordset {
 public:
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  RecordsetType type() const;
  const std::string& source() const;   // the table or query name
  bool updatable() const;
  void close();                        // also done by the destructor; an open edit is cancelled
  bool isOpen() const;

  // Columns.
  const std::vector<FieldInfo>& fields() const;
  int fieldCount() const;
  int fieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent

  // Position.
  bool isEOF() const;
  bool isBOF() const;
  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrev();
  void move(std::int64_t rows);
  std::int64_t recordCount() const;
  std::int64_t absolutePosition() const;       // 0-based; -1 with no current row
  void setAbsolutePosition(std::int64_t pos);  // 3001 when out of range
  Bookmark bookmark() const;                   // 3021 with no current row
  void setBookmark(const Bookmark& b);         // 3159 when the row is not in the recordset
  Bookmark lastModified() const;               // the row last added or updated through this recordset
  void requery();                              // re-runs the filter and sort; moves to the first row
  // The filter and sort texts; a change takes effect at the next requery()
  // (and is checked then).
  const std::string& filter() const;
  void setFilter(std::string_view filter);
  const std::string& sort() const;
  void setSort(std::string_view sort);

  // Find: searches from the first/last row or from the current one; true when
  // found (the row becomes current), else the position stays and noMatch() is true.
  bool findFirst(std::string_view criteria);
  bool findLast(std::string_view criteria);
  bool findNext(std::string_view criteria);
  bool findPrev(std::string_view criteria);
  bool noMatch() const;

  // Table type only: the current index and a seek on all or a leading part
  // of its columns. Not found: noMatch() is true and there is no current row.
  void setIndex(std::string_view indexName);
  const std::string& index() const;
  bool seek(SeekOp op, const std::vector<Value>& key);
  bool seek(std::string_view op, const std::vector<Value>& key) { return seek(parseSeekOp(op), key); }

  // Values of the current row (or of the edit buffer during AddNew/Edit).
  Value value(int index) const;
  Value value(std::string_view name) const;     // 3265 for an unknown name
  bool isNull(int index) const { return value(index).isNull(); }
  void setValue(int index, const Value& v);     // only during AddNew/Edit (3020 otherwise)
  void setValue(std::string_view name, const Value& v);

  // Changes.
  void addNew();
  void edit();
  void update();
  void cancelUpdate();
  void deleteRow();                             // the current row; afterwards there is no current row
  // Adds to this recordset's table a copy of `source`'s current row (a table
  // of the same database): every column takes the stored value of the
  // source's column of its name, as it is stored, except column `column`
  // (an index of this recordset's fields; -1 none), which takes `value`.
  // Fails as update() after addNew() does (3022, lock errors); no edit is
  // open afterwards.
  void addCopy(const Recordset& source, int column, const Value& value);
  // Copies of `source`'s rows at `rows` (as addCopy, no column given) in one
  // statement: all of them or, failing (3022, lock errors), none. False, with
  // nothing added, when this table cannot take them so (its new keys must be
  // given): copy them one by one.
  bool addCopies(const Recordset& source, const std::vector<Bookmark>& rows);
  // Deletes the rows at `rows` in one statement (3167 when one is gone; a
  // deleted current row leaves no current row, as deleteRow).
  void deleteRows(const std::vector<Bookmark>& rows);
  EditMode editMode() const;

 private:
  friend class Database;
  explicit Recordset(std::unique_ptr<RecordsetImpl> impl);
  std::unique_ptr<RecordsetImpl> impl_;
};

}  // namespace platform::dao
