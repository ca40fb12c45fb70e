#pragma once
// The properties dialogs over a configuration record.
#include "properties/Native.h"

namespace platform::win {
class Window;
}

namespace hxconfig {

// The record file (in HXConfig.cpp): the messages go to the message handler.
int readRecord(Record& record, void* owner);
int writeRecord(const Record& record, void* owner);

// The folder the capture library is loaded from (empty: the program's).
void SetCaptureLibraryFolder(std::string folder);

// The password, then the full (or reduced) properties dialog on a copy of
// the caller's record, then the record file: 1, with the caller's record
// replaced by the copy, only when the dialog was confirmed and the file
// written.
int RunProperties(Record& caller, void* owner, bool simple);

}  // namespace hxconfig
