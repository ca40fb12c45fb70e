#pragma once
// Replacing a file whole: the new content is written to a temporary file
// beside the target (created with the given mode, owner-only by default),
// flushed to disk, then renamed over the target. A crash or a failure leaves
// either the old file or the new one, never a mix, and no reader ever sees
// the new file before it is complete and has its final mode.

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::sys {

// Returns false (and leaves the target untouched) when the folder does not
// exist, the target is a folder, or any write fails.
bool replaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Opens a file for writing that only its owner may read: created with mode
// 0600, or an existing one emptied and given that mode (`append`: written
// after what it holds, its mode kept). Null when it cannot be opened.
std::FILE* openOwnerOnlyFile(const std::string& path, bool append);

}  // namespace platform::sys
