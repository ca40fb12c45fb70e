#pragma once
#include "common/config/ConfigRecord.h"

// The exports of HXConfig (8-bit record) and HXConfigu (wide record), as the
// callers look them up by name. Both libraries have the same export names.
//
//   int Read(Record* record, void* owner)
//       Fills the record from the record file: 1 when the file was read.
//       When the file is missing, has another version tag or is shorter than
//       tag + record, it asks (through the message handler) whether to
//       re-create it, fills the record's defaulted fields (as SetDefaults),
//       writes the file when the answer is Yes, and returns 0.
//   int Write(const Record* record, void* owner)
//       Replaces the record file with the tag and the record: 1 when written.
//   int SetDefaults(Record* record)
//       Fills the fields that have a default; the others keep their values.
//       Returns 1.
//   void SetMessageHandler(ConfigMessageHandler handler)
//       The messages of Read and Write go to handler (null: none is shown,
//       and a question is answered No). The handler is kept until replaced.
//
// owner is the caller's window (or null): it is handed on to the message
// handler untouched. A null record makes an export do nothing and return 0.
//
// The record file, HALVIK.CFG (8-bit) or HALVIKU.CFG (wide), lies in the
// configuration folder:
//   $HALVIK_CONFIG_DIR when it is set and not empty (tests set it), else
//   the library's own folder when it holds the station database qetdata.mdb
//   (any letter case), else <common application data>/Dovrenna Scale
//   Mfg/<name of the library's folder> when the database lies there, else
//   <user application data>/Dovrenna Scale Mfg/<name of the library's
//   folder>. See platform/sys/Folders.h for the two application data
//   folders. No folder is created.
//
// The database password that SetDefaults fills in is the setting
// $HALVIK_DEFAULT_DB_PASSWORD when it is set and not empty, else the value
// the build was configured with (CMake cache HALVIK_DEFAULT_DB_PASSWORD).

// Message box styles and answers, with the numbers of the window layer's
// message boxes, so a handler can pass them on unchanged.
inline constexpr unsigned kConfigMsgOk = 0x0, kConfigMsgYesNo = 0x4, kConfigMsgIconQuestion = 0x20,
                          kConfigMsgIconExclamation = 0x30, kConfigMsgIconInformation = 0x40;
inline constexpr int kConfigAnswerOk = 1, kConfigAnswerYes = 6, kConfigAnswerNo = 7;

// Shows text (UTF-8) captioned caption over owner and returns the answer.
extern "C" typedef int (*ConfigMessageHandler)(void* owner, const char* text, const char* caption,
                                               unsigned style);

template <class Ch>
struct ConfigExports {
  using Record = BasicConfigRecord<Ch>;
  using Read = int(Record* record, void* owner);
  using Write = int(const Record* record, void* owner);
  using SetDefaults = int(Record* record);
  using SetMessageHandler = void(ConfigMessageHandler handler);
};
