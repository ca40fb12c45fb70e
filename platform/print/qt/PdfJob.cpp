#include "platform/print/qt/PdfJob.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/win/qt/Peers.h"

namespace platform::print::qt {

namespace {

// Qt's fonts need an application object. A program that shows no windows
// gets one on the offscreen platform (which needs no display) while it has
// page jobs; it goes with the last of them, so Qt and its font library end
// in order. A program with windows makes its display backend (and so its
// application object) before it prints, and that one is used.
class Application {
 public:
  static std::shared_ptr<Application> acquire() {
    static std::weak_ptr<Application> current;
    if (auto held = current.lock()) return held;
    if (QCoreApplication::instance() != nullptr) return nullptr;
    std::shared_ptr<Application> made(new Application);
    current = made;
    return made;
  }
  ~Application() { delete app_; }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  // Qt takes the arguments it knows out of argv, so each object has its own.
  Application() : app_(new QGuiApplication(argc_, argv_)) {}
  char arg0_[7] = "halvik", arg1_[10] = "-platform", arg2_[10] = "offscreen";
  char* argv_[4] = {arg0_, arg1_, arg2_, nullptr};
  int argc_ = 3;
  QGuiApplication* app_;
};

PrintStatus outOfOrder(const char* what) { return PrintStatus::failure(PrintError::OutOfOrder, what); }

class PdfJob final : public PageJob, private win::qt::PaintTarget {
 public:
  PdfJob(Output output, const PageSetup& setup)
      : application_(Application::acquire()), output_(std::move(output)), setup_(setup) {
    setup_.copies = std::clamp(setup_.copies, 1, 9999);
    sheet_ = paperOf(setup_);
    if (setup_.orientation == Orientation::Landscape) std::swap(sheet_.cx, sheet_.cy);
    metricsWriter_ = makeWriter(&metricsBuffer_);
    context_ = win::qt::makePainterContext(*this, win::Size{kPageResolution, kPageResolution});
  }
  ~PdfJob() override { abortDoc(); }

  win::DeviceContext& context() override { return *context_; }
  win::Size pageSize() const override { return {metricsWriter_->width(), metricsWriter_->height()}; }
  const PageSetup& setup() const override { return setup_; }
  const std::string& deliveredPath() const override { return delivered_; }

  PrintStatus startDoc(const std::string& name) override {
    if (inDocument_) return outOfOrder("a document is already started");
    PrintStatus status;
    spool_ = Spool::open(output_, JobOptions{name, Format::Pdf, cupsMedia(setup_), setup_.copies}, status);
    if (!status) return status;
    buffer_ = std::make_unique<QBuffer>();
    buffer_->open(QIODevice::WriteOnly);
    writer_ = makeWriter(buffer_.get());
    writer_->setTitle(win::qt::qs(name));
    inDocument_ = true;
    pages_ = 0;
    delivered_.clear();
    return status;
  }

  PrintStatus startPage() override {
    if (!inDocument_) return outOfOrder("no document is started");
    if (inPage_) return outOfOrder("a page is already started");
    if (pages_ == 0) {
      painter_ = std::make_unique<QPainter>();
      if (!painter_->begin(writer_.get())) {
        painter_.reset();
        return PrintStatus::failure(PrintError::WriteFailed, "cannot start the PDF document");
      }
    } else if (!writer_->newPage()) {
      return PrintStatus::failure(PrintError::WriteFailed, "cannot start a new PDF page");
    }
    ++pages_;
    inPage_ = true;
    return PrintStatus::success();
  }

  PrintStatus endPage() override {
    if (!inPage_) return outOfOrder("no page is started");
    inPage_ = false;
    return PrintStatus::success();
  }

  PrintStatus endDoc() override {
    if (!inDocument_) return outOfOrder("no document is started");
    inPage_ = false;
    if (pages_ == 0) {
      abortDoc();
      return PrintStatus::success();
    }
    const bool ended = painter_->end();
    painter_.reset();
    writer_.reset();
    const QByteArray pdf = buffer_->data();
    std::unique_ptr<Spool> spool = std::move(spool_);
    abortDoc();
    if (!ended || pdf.isEmpty()) return PrintStatus::failure(PrintError::WriteFailed, "cannot finish the PDF document");
    PrintStatus status = spool->write(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    if (status) status = spool->finish();
    if (status) delivered_ = spool->deliveredPath();
    return status;
  }

  void abortDoc() override {
    inPage_ = false;
    inDocument_ = false;
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    writer_.reset();
    buffer_.reset();
    spool_.reset();
  }

 private:
  // The page as it lies, with no margins: device units start at the sheet's corner.
  std::unique_ptr<QPdfWriter> makeWriter(QIODevice* device) const {
    auto writer = std::make_unique<QPdfWriter>(device);
    writer->setResolution(kPageResolution);
    writer->setCreator("Halvik");
    const QPageSize size(QSizeF(sheet_.cx / 10.0, sheet_.cy / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    writer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return writer;
  }

  // What the device context draws with: the painter while a page is open.
  QPainter* painter() override { return inPage_ ? painter_.get() : nullptr; }
  QPaintDevice* metricsDevice() override { return metricsWriter_.get(); }

  std::shared_ptr<Application> application_;  // first made, last gone
  Output output_;
  PageSetup setup_;
  win::Size sheet_;  // tenths of a millimetre, as the page lies
  QBuffer metricsBuffer_;
  std::unique_ptr<QPdfWriter> metricsWriter_;  // never drawn on: text is measured on it
  std::unique_ptr<win::DeviceContext> context_;
  std::unique_ptr<Spool> spool_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  bool inDocument_ = false;
  bool inPage_ = false;
  int pages_ = 0;
  std::string delivered_;
};

}  // namespace

std::unique_ptr<PageJob> openPageJob(const std::string& printer, const PageSetup& setup, PrintStatus& status) {
  Output out;
  status = findOutput(printer, out);
  if (!status) return nullptr;
  return openPageJob(out, setup);
}

std::unique_ptr<PageJob> openPageJob(const Output& output, const PageSetup& setup) {
  return std::make_unique<PdfJob>(output, setup);
}

}  // namespace platform::print::qt
