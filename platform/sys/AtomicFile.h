#pragma once
// Replacing a file whole: the new content is written to a temporary file
// beside the target (created with the given mode, owner-only by default),
// flushed to disk, then renamed over the target. A crash or a failure leaves
// either the old file or the new one, never a mix, and no reader ever sees
// the new file before it is complete and has its final mode.

#include <string>
#include <string_view>

namespace platform::sys {

// Returns false (and leaves the target untouched) when the folder does not
// exist, the target is a folder, or any write fails.
bool replaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace platform::sys
