#pragma once
// The workings of a recordset (see Recordset.h for the behaviour).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dao/Engine.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Shared.h"

namespace platform::dao {

class RecordsetImpl {
 public:
  static std::unique_ptr<RecordsetImpl> open(const std::shared_ptr<Shared>& shared, std::string_view source,
                                             RecordsetType type, const RecordsetOptions& options);
  ~RecordsetImpl();

  RecordsetType type_ = RecordsetType::Dynaset;
  std::string source_;
  RecordsetOptions options_;
  bool open_ = true;
  bool updatable_ = false;

  // Navigation and values; see Recordset.
  void close();
  void checkOpen() const;
  bool isEOF() const;
  bool isBOF() const;
  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrev();
  void move(std::int64_t rows);
  std::int64_t recordCount() {
    loadAll();
    return liveCount();
  }
  std::int64_t absolutePosition();
  void setAbsolutePosition(std::int64_t pos);
  Bookmark bookmark() const;
  void setBookmark(const Bookmark& b);
  Bookmark lastModified() const;
  void requery();
  bool find(std::string_view criteria, bool fromStart, bool forward);
  void setIndex(std::string_view name);
  bool seek(SeekOp op, const std::vector<Value>& key);
  Value value(int index);
  void setValue(int index, const Value& v);
  int fieldIndex(std::string_view name) const;
  int requireField(std::string_view name) const;
  void addNew();
  void edit();
  void update();
  void cancelUpdate();
  void deleteRow();
  void addCopy(const RecordsetImpl& source, int column, const Value& value);
  bool addCopies(const RecordsetImpl& source, const std::vector<Bookmark>& rows);
  void deleteRows(const std::vector<Bookmark>& rows);

  std::vector<FieldInfo> fields_;
  std::string indexName_;
  bool noMatch_ = false;
  EditMode mode_ = EditMode::None;

 private:
  static constexpr std::int64_t kGone = INT64_MIN;
  static constexpr std::int64_t kBlock = 64;

  void loadKeys();
  std::int64_t liveCount() const { return std::int64_t(keys_.size()) - deleted_; }
  // A dynaset in key order reads its keys (and rows) a chunk at a time as it moves forward.
  bool loadChunk();
  void loadAll();
  bool live(std::int64_t pos) const { return pos >= 0 && pos < std::int64_t(keys_.size()) && keys_[std::size_t(pos)] != kGone; }
  void goTo(std::int64_t pos);              // a live position, or -1 / size() for BOF / EOF
  std::int64_t nextLive(std::int64_t from, int dir);  // first live at or beyond from in direction dir
  void requireCurrent() const;
  const Value* currentValues();
  void fillBlock(std::int64_t pos);
  void endEdit();
  void requireUpdatable() const;
  Value convert(int index, const Value& v) const;
  std::int64_t positionOf(std::int64_t key);
  void markGone(std::int64_t pos);
  // Takes the key of a row this recordset added.
  void noteAdded(std::int64_t key);
  // A table-type recordset whose own change (a new row, a changed key) may have
  // moved rows in its index reads its keys again before the next move or seek.
  void refreshOrder();

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<TableAccess> table_;
  std::unique_ptr<TableLock> lock_;
  const IndexDef* index_ = nullptr;

 public:
  std::string filter_, sort_;

 private:

  std::vector<std::int64_t> keys_;
  std::int64_t deleted_ = 0;
  std::vector<Row> snap_;                    // snapshot rows, parallel to keys_
  std::unordered_map<std::int64_t, std::int64_t> keyPos_;  // key -> position, built on demand
  bool keyPosValid_ = false;
  bool ascending_ = false;                   // keys_ in ascending order: rows can be read in blocks
  std::int64_t pos_ = -1;
  bool bofFlag_ = true, eofFlag_ = true;
  bool deletedCurrent_ = false;

  bool lazy_ = false, complete_ = true;
  bool fromSelect_ = false;  // opened on a SELECT text, which may carry its own order
  std::size_t chunk_ = 64;
  std::int64_t lastLoaded_ = INT64_MIN;  // the greatest key read so far (lazy dynasets)

  Row cur_;
  bool curValid_ = false;
  // Rows read ahead: positions [blockStart_, blockStart_ + blockRow_.size()); blockRow_ gives
  // each position's row in blockVals_ (one value per column, row after row), -1 for none.
  std::vector<std::int64_t> blockKeys_;
  std::vector<Value> blockVals_;
  std::vector<std::int32_t> blockRow_;
  std::int64_t blockStart_ = -1;
  int lastDir_ = 1;

  Row buf_, orig_;
  std::vector<bool> set_;
  bool ownsTxn_ = false;
  bool reorder_ = false;
  std::int64_t lastModified_ = kGone;
};

}  // namespace platform::dao
