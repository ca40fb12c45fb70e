// The media surface under Qt: pictures read by Qt's image reader, clips and
// sounds played by Qt Multimedia; a clip's frames go through a video sink
// into the widget's own painting (so they show on every platform plugin,
// the offscreen one included, and in screenshots).
#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPaintEvent>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/win/MediaSurface.h"
#include "platform/win/qt/Peers.h"

namespace platform::win::qt {

namespace {

// How long a clip may take to be read before it counts as unreadable.
constexpr int kProbeMs = 5000;

bool PictureExtension(const std::string& path) {
  const QString ext = QFileInfo(qs(path)).suffix().toUpper();
  return ext == "PNG" || ext == "JPG" || ext == "JPEG" || ext == "GIF" || ext == "BMP";
}

// Draws the picture or the clip's latest frame over the whole widget (the
// caller fits the widget to the media's shape); a sound shows nothing, the
// window below shows through.
class MediaWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image.isNull()) return;
    QPainter p(this);
    p.drawImage(rect(), image);
  }
};

class MediaPeer : public Peer {
 public:
  using Peer::Peer;
  // The widget may outlive the peer (its deletion can be deferred): the
  // player goes now, so no frame or notice comes after the peer.
  ~MediaPeer() override {
    if (player_) {
      sink_->blockSignals(true);
      player_->blockSignals(true);
      player_->stop();
      delete player_;
    }
  }
  void build(Window&, QWidget* parent) override {
    widget_ = new MediaWidget(parent);
    mark(widget_, handle);
    frame = client = widget_;
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& s = static_cast<MediaSurface&>(w);
    if (s.file() != file_) load(s);
    const bool play = s.state() == MediaState::Running && s.playedByBackend();
    if (play) {
      Player(s).play();
    } else if (player_ && s.state() == MediaState::Paused) {
      player_->pause();
    } else if (player_) {
      player_->stop();
    }
  }

 private:
  void load(MediaSurface& s) {
    file_ = s.file();
    widget_->image = QImage();
    if (player_) {
      player_->stop();
      player_->setSource(QUrl());
    }
    if (s.info().kind == MediaInfo::Kind::Picture) {
      QImageReader reader(qs(file_));
      reader.setDecideFormatFromContent(true);
      widget_->image = reader.read();
    } else if (s.info().kind == MediaInfo::Kind::Clip && player_) {
      player_->setSource(QUrl::fromLocalFile(qs(file_)));
    }
    widget_->update();
  }
  // The player of the surface's file, made at its first run.
  QMediaPlayer& Player(MediaSurface& s) {
    if (!player_) {
      player_ = new QMediaPlayer(widget_);
      sink_ = new QVideoSink(player_);
      player_->setVideoSink(sink_);
      if (s.info().audio && !QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(new QAudioOutput(player_));
      const Handle h = handle;
      QtBackend::Impl* im = &impl;
      auto later = [h, im](std::function<void(MediaSurface&)> fn) {
        im->act([h, fn] {
          if (auto* m = dynamic_cast<MediaSurface*>(Window::fromHandle(h))) fn(*m);
        });
      };
      MediaWidget* shown = widget_;
      QObject::connect(sink_, &QVideoSink::videoFrameChanged, widget_, [shown](const QVideoFrame& f) {
        shown->image = f.toImage();
        shown->update();
      });
      QObject::connect(player_, &QMediaPlayer::positionChanged, widget_, [later](qint64 ms) {
        later([ms](MediaSurface& m) { m.reportPosition(static_cast<int>(ms)); });
      });
      QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, widget_, [later](QMediaPlayer::MediaStatus st) {
        if (st == QMediaPlayer::EndOfMedia) later([](MediaSurface& m) { m.reportEnded(); });
      });
      QObject::connect(player_, &QMediaPlayer::errorOccurred, widget_, [later](QMediaPlayer::Error, const QString&) {
        later([](MediaSurface& m) { m.reportFailed(); });
      });
    }
    if (player_->source() != QUrl::fromLocalFile(qs(file_))) player_->setSource(QUrl::fromLocalFile(qs(file_)));
    return *player_;
  }

  MediaWidget* widget_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  QVideoSink* sink_ = nullptr;
  std::string file_;
};

}  // namespace

std::unique_ptr<Peer> makeMediaPeer(QtBackend::Impl& impl, Window& w) { return std::make_unique<MediaPeer>(impl, w); }

MediaInfo qtProbeMedia(const std::string& path) {
  MediaInfo m;
  if (PictureExtension(path)) {
    // Read whole: a picture whose header is there but not its pixels
    // cannot be shown.
    QImageReader reader(qs(path));
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (!image.isNull()) {
      m.kind = MediaInfo::Kind::Picture;
      m.size = {image.width(), image.height()};
    }
    return m;
  }
  if (!QFileInfo(qs(path)).isFile()) return m;
  // The player reads the file on the side; the loop waits for its verdict.
  QMediaPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  QEventLoop wait;
  auto settled = [&player] {
    const auto st = player.mediaStatus();
    return st == QMediaPlayer::LoadedMedia || st == QMediaPlayer::InvalidMedia || st == QMediaPlayer::EndOfMedia ||
           player.error() != QMediaPlayer::NoError;
  };
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &wait, [&] {
    if (settled()) wait.quit();
  });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &wait, [&] { wait.quit(); });
  QTimer::singleShot(kProbeMs, &wait, [&] { wait.quit(); });
  player.setSource(QUrl::fromLocalFile(qs(path)));
  if (!settled()) wait.exec();
  if (player.mediaStatus() != QMediaPlayer::LoadedMedia || player.error() != QMediaPlayer::NoError) return m;
  m.kind = MediaInfo::Kind::Clip;
  m.video = player.hasVideo();
  m.audio = player.hasAudio();
  m.durationMs = static_cast<int>(player.duration());
  if (m.video) {
    const QSize size = player.metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.width() > 0 && size.height() > 0) m.size = {size.width(), size.height()};
  }
  // What the player has not worked out yet (a sound's length, as a rule)
  // comes from the file's headers.
  const MediaInfo head = probeMediaFile(path);
  if (m.durationMs <= 0) m.durationMs = head.durationMs;
  if (m.video && (m.size.cx <= 0 || m.size.cy <= 0)) m.size = head.size;
  return m;
}

bool qtPlaysMedia(MediaSurface& surface) {
  const MediaInfo& i = surface.info();
  return i.video || (i.audio && !QMediaDevices::audioOutputs().isEmpty());
}

}  // namespace platform::win::qt
