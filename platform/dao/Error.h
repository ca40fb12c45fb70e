#pragma once
// The one exception type of the database layer: a Jet/DAO error number with
// its source and description, as callers report and branch on them.

#include <stdexcept>
#include <string>

namespace platform::dao {

// Error numbers callers branch on. The numbers are Jet's.
namespace err {
inline constexpr int InvalidArgument = 3001;
inline constexpr int TableExists = 3010;
inline constexpr int ObjectNotFound = 3011;        // named object (query, index) not found
inline constexpr int NotAnIndex = 3015;            // Seek with an index the table lacks
inline constexpr int NoCurrentIndex = 3019;        // Seek without an index set
inline constexpr int UpdateWithoutEdit = 3020;     // Update/CancelUpdate with no AddNew or Edit
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateKey = 3022;
inline constexpr int FileNotFound = 3024;
inline constexpr int ReadOnly = 3027;              // database or object is read-only
inline constexpr int BadPassword = 3031;
inline constexpr int NoTransaction = 3034;         // Commit or Rollback without BeginTrans
inline constexpr int FileInUse = 3045;             // opened exclusively by another user
inline constexpr int CannotOpen = 3049;            // file corrupted or not a database
inline constexpr int UnknownName = 3070;           // unknown field name in an expression
inline constexpr int SyntaxError = 3075;           // syntax error in an expression
inline constexpr int TableNotFound = 3078;
inline constexpr int TooManyTransactions = 3003;
inline constexpr int RecordDeleted = 3167;
inline constexpr int RowChanged = 3197;            // row changed by another user since it was read
inline constexpr int SaveLocked = 3202;            // could not save; currently locked by another user
inline constexpr int UpdateLocked = 3218;          // could not update; currently locked
inline constexpr int NotSupported = 3251;          // operation not supported for this kind of recordset
inline constexpr int EditLocked = 3260;            // could not update; locked by another user
inline constexpr int TableExclusive = 3261;        // table exclusively locked by another user
inline constexpr int TableInUse = 3262;
inline constexpr int TableInUseByOthers = 3211;  // a definition change meets another user's open table            // could not lock table; in use by another user
inline constexpr int ItemNotFound = 3265;          // item not found in this collection (unknown field)
inline constexpr int IndexExists = 3284;
inline constexpr int FieldExists = 3191;
inline constexpr int NoSuchTable = 3376;           // drop of a table that does not exist
inline constexpr int TypeMismatch = 3464;
inline constexpr int ReadLocked = 3624;            // could not read the record; locked
inline constexpr int DatabaseExists = 3204;
inline constexpr int FieldTooSmall = 3163;
inline constexpr int InvalidName = 3125;
inline constexpr int BadBookmark = 3159;
inline constexpr int ObjectClosed = 3420;        // object invalid or no longer set
inline constexpr int FieldInIndex = 3280;        // cannot delete a field that is part of an index
inline constexpr int DiskError = 3043;
inline constexpr int NotUpdatable = 3164;         // field cannot be updated (AutoNumber)
inline constexpr int NumericOverflow = 3349;
inline constexpr int ConversionError = 3421;
inline constexpr int Internal = 3000;              // reserved error (engine failure without a closer number)
}  // namespace err

// True for the errors that mean "someone else holds a lock; try again later".
bool isLockError(int code);

class DaoError : public std::runtime_error {
 public:
  DaoError(int code, std::string description, std::string source = "DAO.Database");
  int code() const { return code_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }
  // Help reference of the error (DAO errors carry one); empty and 0 here.
  const std::string& helpFile() const { return helpFile_; }
  long helpContext() const { return helpContext_; }

 private:
  int code_;
  std::string source_;
  std::string description_;
  std::string helpFile_;
  long helpContext_ = 0;
};

}  // namespace platform::dao
