/*
 * Holds the shared parts of a display backend and the headless one that tests run on. The shared
 * parts split file dialog filters, sleep on descriptors and measure dialog units. The headless
 * backend paints into recordings kept by window handle and settles modal requests from queued
 * answers, a responder or a default, keeping a record of how they ended.
 */
#include "platform/win/Backend.h"

#include <poll.h>

#include "platform/win/DialogUnits.h"
#include "platform/win/Menu.h"

namespace platform::win {

// "Text|*.TXT;*.LOG||" becomes the parts "Text", "*.TXT;*.LOG" and an empty one. The first two
// make a filter with two patterns; a part without a partner is dropped.
std::vector<FileFilter> parseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::vector<FileFilter> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    FileFilter f;
    f.name = parts[i];
    std::string p;
    // The added ';' closes the last pattern, so it needs no handling after the loop.
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        if (!p.empty()) f.patterns.push_back(p);
        p.clear();
      } else {
        p.push_back(c);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

int Backend::wait(std::vector<WaitDescriptor>& fds, int timeoutMs) {
  std::vector<pollfd> p(fds.size());
  for (std::size_t i = 0; i < fds.size(); ++i) {
    p[i].fd = fds[i].fd;
    p[i].events = static_cast<short>(fds[i].events);
  }
  int n = ::poll(p.data(), p.size(), timeoutMs);
  // A timeout and a failed poll, such as one interrupted by a signal, both clear the ready bits
  // and return 0. The cast to unsigned short keeps the sign of revents from spreading into the
  // wider field.
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i].ready = n > 0 ? static_cast<unsigned short>(p[i].revents) : 0;
  return n > 0 ? n : 0;
}

std::unique_ptr<DeviceContext> Backend::memoryContext(const Bitmap& bitmap) {
  return std::make_unique<MemoryContext>(bitmap);
}

Size Backend::dialogBaseUnits(Window& w) {
  auto dc = measureContext(w);
  DialogUnits u = DialogUnits::measure(*dc, w.font() ? *w.font() : dialogFont());
  return Size{u.baseX(), u.baseY()};
}

// A recording context whose operations are kept as the window's last paint.
class PaintRecording : public RecordingContext {
 public:
  PaintRecording(HeadlessBackend& b, std::uint32_t h) : backend_(b), handle_(h) {}
  // The paint is stored when the context is destroyed; until then lastPaint() still gives the
  // previous one. The assignment copies just the RecordingContext part.
  ~PaintRecording() override { backend_.paints_[handle_] = *this; }

 private:
  HeadlessBackend& backend_;
  std::uint32_t handle_;
};

std::unique_ptr<DeviceContext> HeadlessBackend::paintContext(Window& w) {
  return std::make_unique<PaintRecording>(*this, w.handle().value);
}

// The pointer leads into the map: the window's next paint changes what it shows, and destroying
// the window ends it.
const RecordingContext* HeadlessBackend::lastPaint(const Window& w) const {
  auto it = paints_.find(w.handle().value);
  return it == paints_.end() ? nullptr : &it->second;
}

void HeadlessBackend::destroyed(Window& w) { paints_.erase(w.handle().value); }

void HeadlessBackend::queueAnswers(std::vector<int> answers) {
  queued_.insert(queued_.end(), answers.begin(), answers.end());
}

std::vector<std::string> HeadlessBackend::messageBoxTexts() const {
  std::vector<std::string> out;
  for (const Record& r : asked_)
    if (r.kind == ModalRequest::Kind::MessageBox) out.push_back(r.text);
  return out;
}

// The low four bits of the flags choose the button set and bits 8 to 11 the default button. Flags
// 0x104 give set 4, button 1: IDNO. Values outside the table fall back to 0, and a popup menu
// gives 0, no command.
int HeadlessBackend::defaultAnswer(const ModalRequest& request) {
  if (request.kind != ModalRequest::Kind::MessageBox) return request.kind == ModalRequest::Kind::PopupMenu ? 0 : IDCANCEL;
  static const int buttons[6][3] = {{IDOK, IDOK, IDOK},       {IDOK, IDCANCEL, IDCANCEL},
                                    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                    {IDYES, IDNO, IDNO},      {IDRETRY, IDCANCEL, IDCANCEL}};
  unsigned type = request.flags & 0x0F;
  unsigned def = (request.flags >> 8) & 0x0F;
  if (type > 5) type = 0;
  if (def > 2) def = 0;
  return buttons[type][def];
}

void HeadlessBackend::finish(ModalRequest& request, int result) {
  request.complete(result);
  Record r{request.kind, request.text, request.caption, request.filter, request.path, request.flags, result};
  asked_.push_back(r);
}

// Queued answers come before the responder, and the default applies only when neither is there.
void HeadlessBackend::modal(ModalRequest& request) {
  if (request.done) return;
  if (!queued_.empty()) {
    int a = queued_.front();
    queued_.erase(queued_.begin());
    finish(request, a);
    return;
  }
  if (responder_) {
    std::optional<int> answer = responder_(request);
    // The request may already be done here, so finishing it again would overwrite the result it
    // was given.
    if (request.done) {
      // The responder ended it itself (a dialog's button); record it.
      Record r{request.kind, request.text, request.caption, request.filter, request.path, request.flags,
               request.result};
      asked_.push_back(r);
      return;
    }
    // Without an answer the request stays open, and the modal loop calls again on its next turn.
    if (answer) finish(request, *answer);
    return;
  }
  finish(request, defaultAnswer(request));
}

}  // namespace platform::win
