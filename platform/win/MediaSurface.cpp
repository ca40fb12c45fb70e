/*
 * Recognises picture and clip files from their first bytes, and drives a window that plays a clip
 * as a small state machine. Opening a path asks the loop's backend to probe it, and only a
 * recognised file leads to the Prepared state. Running offers playback to the backend first; if it
 * declines, a timer on the loop and the loop's clock stand in for a player. Position, pause and
 * end all depend on which of the two is in charge. The surface needs a current Loop, since its
 * backend, time and notices come from there.
 */
#include "platform/win/MediaSurface.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win/Backend.h"
#include "platform/win/Loop.h"

namespace platform::win {

namespace {

constexpr unsigned kTickTimer = 1;
// The tick only notices the end; position() reads the clock itself, so this period limits how late
// the end is seen, not how exact the position is.
constexpr unsigned kTickMs = 100;
// Headers are read from the file's first bytes; a JPEG's frame header may
// lie behind large metadata blocks, so it is looked for further in.
constexpr std::size_t kHeadBytes = 64 * 1024, kJpegBytes = 1024 * 1024;

// A file that cannot be opened gives an empty vector, and a short one is trimmed to the bytes
// really read, so the size can serve as the bound for parsing.
std::vector<unsigned char> Head(const std::string& path, std::size_t limit, bool& readable) {
  std::ifstream in(path, std::ios::binary);
  readable = static_cast<bool>(in);
  std::vector<unsigned char> d(limit);
  in.read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(limit));
  d.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return d;
}

// A view that does not own its bytes. The number readers check no bounds, so has() must cover the
// range first; tag() checks for itself.
struct Bytes {
  const std::vector<unsigned char>& d;
  bool has(std::size_t at, std::size_t n) const { return at + n <= d.size(); }
  std::uint32_t le16(std::size_t at) const { return d[at] | (d[at + 1] << 8); }
  std::uint32_t le32(std::size_t at) const {
    // The top byte is widened before its shift: promoted to int, a value of 0x80 or more would
    // reach the sign bit.
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16)) | (std::uint32_t{d[at + 3]} << 24);
  }
  std::uint32_t be16(std::size_t at) const { return (d[at] << 8) | d[at + 1]; }
  std::uint32_t be32(std::size_t at) const {
    return (std::uint32_t{d[at]} << 24) | static_cast<std::uint32_t>((d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3]);
  }
  bool tag(std::size_t at, const char* t) const { return has(at, 4) && std::equal(t, t + 4, d.begin() + at); }
};

// Sizes beyond this are taken for damage, not pictures.
bool Plausible(long w, long h) { return w > 0 && h > 0 && w <= 65535 && h <= 65535; }

MediaInfo Picture(long w, long h) {
  MediaInfo m;
  if (!Plausible(w, h)) return m;
  m.kind = MediaInfo::Kind::Picture;
  m.size = {static_cast<int>(w), static_cast<int>(h)};
  return m;
}

MediaInfo Png(const Bytes& b) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // IHDR has to be the first chunk: 8 signature bytes and a 4-byte length put its tag at 12, width
  // at 16 and height at 20.
  if (!b.has(0, 24) || !std::equal(sig, sig + 8, b.d.begin()) || !b.tag(12, "IHDR")) return {};
  return Picture(b.be32(16), b.be32(20));
}

MediaInfo Gif(const Bytes& b) {
  if (!b.has(0, 10) || !(b.tag(0, "GIF8") && (b.d[4] == '7' || b.d[4] == '9') && b.d[5] == 'a')) return {};
  return Picture(b.le16(6), b.le16(8));
}

// The pixels must all be in the file (an uncompressed one: rows of whole
// 32-bit words; a compressed one at least its offset).
MediaInfo Bmp(const Bytes& b, std::uintmax_t fileSize) {
  if (!b.has(0, 30) || b.d[0] != 'B' || b.d[1] != 'M') return {};
  const auto h = static_cast<std::int32_t>(b.le32(22));
  // A negative height marks rows stored top down; only its magnitude is the picture's height.
  const long w = static_cast<std::int32_t>(b.le32(18)), rows = h < 0 ? -static_cast<long>(h) : h;
  if (!Plausible(w, rows)) return {};
  const std::uint64_t bits = b.le16(28), compression = b.le32(30);
  // Rounds each row up to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
  // so 32 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bits + 31) / 32 * 4;
  const std::uint64_t need = b.le32(10) + (compression == 0 ? stride * static_cast<std::uint64_t>(rows) : 1);
  if (need > fileSize) return {};
  return Picture(w, rows);
}

// The first frame header (SOF0-SOF15 but DHT, JPG and DAC) of the markers.
MediaInfo Jpeg(const Bytes& b) {
  if (!b.has(0, 4) || b.d[0] != 0xFF || b.d[1] != 0xD8) return {};
  std::size_t at = 2;
  while (b.has(at, 4)) {
    if (b.d[at] != 0xFF) return {};
    const unsigned marker = b.d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return {};  // end of image, start of scan: no frame header
    const std::size_t length = b.be16(at + 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // The segment holds length, one precision byte, then height before width, hence the swapped
      // order of the arguments below.
      if (!b.has(at + 5, 4)) return {};
      return Picture(b.be16(at + 7), b.be16(at + 5));
    }
    if (length < 2) return {};
    // The length counts its own two bytes but not the marker: from 2, a length of 16 leads to 20.
    at += 2 + length;
  }
  return {};
}

MediaInfo Wav(const Bytes& b) {
  if (!b.tag(0, "RIFF") || !b.tag(8, "WAVE")) return {};
  std::uint32_t byteRate = 0;
  for (std::size_t at = 12; b.has(at, 8);) {
    const std::uint32_t size = b.le32(at + 4);
    if (b.tag(at, "fmt ") && b.has(at + 8, 16)) byteRate = b.le32(at + 16);
    if (b.tag(at, "data")) {
      // The format chunk must come before the data, as the duration is data size over byte rate;
      // 352800 bytes at 176400 a second last 2000 ms.
      if (byteRate == 0) return {};
      MediaInfo m;
      m.kind = MediaInfo::Kind::Clip;
      m.audio = true;
      m.durationMs = static_cast<int>(std::uint64_t{size} * 1000 / byteRate);
      return m;
    }
    // Chunks are padded to an even size: one of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

// The main header (avih) of the header list: microseconds a frame, frames,
// width and height.
MediaInfo Avi(const Bytes& b) {
  if (!b.tag(0, "RIFF") || !b.tag(8, "AVI ") || !b.tag(12, "LIST") || !b.tag(20, "hdrl") || !b.tag(24, "avih") ||
      !b.has(32, 40))
    return {};
  const std::uint64_t usPerFrame = b.le32(32), frames = b.le32(48);
  MediaInfo m;
  const long w = b.le32(64), h = b.le32(68);
  m.kind = MediaInfo::Kind::Clip;
  // An implausible frame size still leaves a clip, just without video. For the duration, 40000
  // microseconds by 250 frames gives 10000 ms.
  m.video = Plausible(w, h);
  if (m.video) m.size = {static_cast<int>(w), static_cast<int>(h)};
  m.durationMs = static_cast<int>(std::min<std::uint64_t>(usPerFrame * frames / 1000, 0x7FFFFFFF));
  return m;
}

std::string UpperExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "/a.b/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::toupper(c); });
  return e;
}

}  // namespace

// The extension alone picks the parser, so a PNG named .gif is not recognised.
MediaInfo probeMediaFile(const std::string& path) {
  const std::string ext = UpperExtension(path);
  bool readable = false;
  const auto d = Head(path, ext == "JPG" || ext == "JPEG" ? kJpegBytes : kHeadBytes, readable);
  const Bytes b{d};
  if (ext == "PNG") return Png(b);
  if (ext == "GIF") return Gif(b);
  if (ext == "BMP") {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? MediaInfo{} : Bmp(b, size);
  }
  if (ext == "JPG" || ext == "JPEG") return Jpeg(b);
  if (ext == "WAV") return Wav(b);
  if (ext == "AVI") return Avi(b);
  MediaInfo m;
  // These formats are accepted unparsed if any byte can be read, and durationMs keeps its default.
  if (readable && !d.empty() && (ext == "MPG" || ext == "WMV" || ext == "ASF" || ext == "ASX" || ext == "MP3")) {
    m.kind = MediaInfo::Kind::Clip;
    m.audio = true;
    m.video = ext != "MP3";
  }
  return m;
}

MediaSurface::MediaSurface() = default;

// Closes first, so a failed open leaves the surface empty rather than on the old file.
bool MediaSurface::open(const std::string& path) {
  close();
  MediaInfo info = Loop::current().backend().probeMedia(path);
  if (info.kind == MediaInfo::Kind::None) return false;
  file_ = path;
  info_ = info;
  changed(Change::State);
  setState(MediaState::Prepared);
  return true;
}

void MediaSurface::close() {
  killTimer(kTickTimer);
  // Taken before the fields are cleared, so closing an empty surface signals no change. The state
  // is set directly, which posts no notice.
  const bool had = state_ != MediaState::None || !file_.empty();
  file_.clear();
  info_ = {};
  backendPlays_ = false;
  base_ = reported_ = 0;
  state_ = MediaState::None;
  if (had) changed(Change::State);
}

// Both starts and resumes: base_ is kept, so a paused clip goes on from where it stopped.
bool MediaSurface::run() {
  if (info_.kind != MediaInfo::Kind::Clip || state_ == MediaState::None || state_ == MediaState::Running) return false;
  backendPlays_ = Loop::current().backend().playsMedia(*this);
  started_ = Loop::current().now();
  reported_ = base_;
  if (!backendPlays_) setTimer(kTickTimer, kTickMs, [](Window& w, unsigned, std::uint64_t) {
    static_cast<MediaSurface&>(w).tick();
  });
  setState(MediaState::Running);
  return true;
}

bool MediaSurface::pause() {
  if (state_ != MediaState::Running) return false;
  // Must be read while still Running, since afterwards position() just returns base_. Started at
  // 1000 and paused at 3500, base_ becomes 2500.
  base_ = position();
  killTimer(kTickTimer);
  setState(MediaState::Paused);
  return true;
}

bool MediaSurface::stop() {
  if (state_ != MediaState::Running && state_ != MediaState::Paused) return false;
  killTimer(kTickTimer);
  base_ = reported_ = 0;
  setState(MediaState::Stopped);
  return true;
}

int MediaSurface::position() const {
  if (state_ != MediaState::Running) return base_;
  if (backendPlays_) return reported_;
  const auto elapsed = static_cast<int>(std::min<std::uint64_t>(Loop::current().now() - started_, 0x7FFFFFFF));
  const int p = base_ + elapsed;
  return info_.durationMs > 0 ? std::min(p, info_.durationMs) : p;
}

// A zero message or null window turns notices off.
void MediaSurface::setNotice(Handle window, unsigned msg) {
  notice_ = window;
  noticeMsg_ = msg;
}

void MediaSurface::reportPosition(int ms) {
  if (state_ == MediaState::Running) reported_ = std::max(0, ms);
}

// Ignored when neither running nor paused, so a late report cannot move a closed surface to
// Stopped.
void MediaSurface::reportEnded() {
  if (state_ != MediaState::Running && state_ != MediaState::Paused) return;
  killTimer(kTickTimer);
  base_ = reported_ = 0;
  setState(MediaState::Stopped);
}

void MediaSurface::tick() {
  // With no known duration the timer never ends the clip.
  if (state_ == MediaState::Running && info_.durationMs > 0 && position() >= info_.durationMs) reportEnded();
}

void MediaSurface::setState(MediaState s) {
  state_ = s;
  changed(Change::State);
  // Posted, not sent: the state may have moved on when the notice is handled, so wParam carries
  // the one it reports.
  if (noticeMsg_ && notice_) Loop::current().post(notice_, noticeMsg_, static_cast<WParam>(s));
}

LResult MediaSurface::defaultProc(Message& m) {
  if (m.id == WM_DESTROY) close();
  return Window::defaultProc(m);
}

}  // namespace platform::win
