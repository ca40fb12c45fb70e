#pragma once
// MediaSurface: a child control that shows a picture or plays a clip or a
// sound file inside its rectangle. Its state (the file, what the file is,
// prepared, running, paused or stopped, the position) lives here; a display
// backend shows it (Qt: pictures through its image reader, clips and sounds
// through Qt Multimedia). When the backend does not play a file itself
// (headless, or a sound with no audio device) the position runs on the
// loop's clock, so the states come and go the same way.
#include <string>

#include "platform/win/Window.h"

namespace platform::win {

// Values of the notice's wParam and of state().
enum class MediaState { None = 0, Prepared = 1, Running = 2, Paused = 3, Stopped = 4 };

struct MediaInfo {
  enum class Kind { None, Picture, Clip };
  Kind kind = Kind::None;  // None: the file cannot be shown or played
  Size size;               // pixels of a picture or a clip's frames (0 for sound)
  int durationMs = 0;      // a clip's length; 0 when not known
  bool video = false;      // a clip with moving pictures
  bool audio = false;      // a clip with sound
};

// What the file's headers say: the sizes of PNG, JPEG, GIF and BMP
// pictures; the length of a WAV; the frame size and length of an AVI; other
// clip extensions (MPG, WMV, ASF, ASX, MP3) of a readable file are clips of
// unknown size and length.
MediaInfo probeMediaFile(const std::string& path);

class MediaSurface : public Window {
 public:
  MediaSurface();
  // Closes what was open and opens `path` (the backend reads it): true, and
  // Prepared, when it can be shown or played; false leaves None.
  bool open(const std::string& path);
  // Back to None with no file.
  void close();
  // Clips only: from Prepared, Paused or Stopped to Running (after Stop
  // from the start); false otherwise.
  bool run();
  bool pause();  // Running -> Paused
  bool stop();   // Running or Paused -> Stopped, the position back to 0
  // Each change of state is posted as `msg` (wParam: the new state) to
  // `window`.
  void setNotice(Handle window, unsigned msg);

  const std::string& file() const { return file_; }
  const MediaInfo& info() const { return info_; }
  MediaState state() const { return state_; }
  // Milliseconds into the clip.
  int position() const;
  // Whether the backend plays the running clip (else the loop's clock).
  bool playedByBackend() const { return backendPlays_; }

  // ---- the backend's side, when it plays the clip itself
  void reportPosition(int ms);
  // The clip reached its end: Stopped, the position back to 0.
  void reportEnded();
  // The clip cannot be played after all: Stopped.
  void reportFailed() { reportEnded(); }

 protected:
  LResult defaultProc(Message& m) override;

 private:
  void setState(MediaState s);
  void tick();
  std::string file_;
  MediaInfo info_;
  MediaState state_ = MediaState::None;
  Handle notice_;
  unsigned noticeMsg_ = 0;
  bool backendPlays_ = false;
  int base_ = 0;               // position when the clock began counting
  std::uint64_t started_ = 0;  // loop time then
  int reported_ = 0;           // the backend's last position
};

}  // namespace platform::win
