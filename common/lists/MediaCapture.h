#pragma once
// The seam between the media view and the program's camera binding.
#include <string>

#include "platform/win/Message.h"

// The program's camera, as the media view points it: where the next
// pictures go (folder, table, item name, caption, window told of each).
class IMediaCapture {
 public:
  virtual ~IMediaCapture() = default;
  virtual int SetPath(const std::string& folder, int table, const std::string& name, const std::string& caption,
                      platform::win::Handle window) = 0;
};
// The camera of the program (not owned; null: none, capture steps skipped).
void SetMediaCapture(IMediaCapture* pCapture);
IMediaCapture* MediaCapture();

