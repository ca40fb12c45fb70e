// Message boxes, common dialogs and popup menus with Qt's dialogs. Each is
// opened without blocking; the modal loop of the core runs meanwhile and
// takes the answer on its next turn.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include "platform/win/Dialog.h"
#include "platform/win/Menu.h"
#include "platform/win/qt/Peers.h"

namespace platform::win::qt {

namespace {

using Kind = ModalRequest::Kind;

QString nameFilters(const std::string& filter, QStringList* list) {
  for (const FileFilter& f : parseFilter(filter)) {
    QStringList patterns;
    for (const std::string& p : f.patterns) patterns << qs(p);
    // "Tickets (*.TKT)" names may carry their patterns already.
    QString name = qs(f.name);
    if (!name.contains('(')) name += " (" + patterns.join(' ') + ")";
    else name = name.left(name.indexOf('(')).trimmed() + " (" + patterns.join(' ') + ")";
    *list << name;
  }
  return list->join(";;");
}

// An id without a case of its own, IDNO among them, becomes the No button.
QMessageBox::StandardButton buttonOf(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    default: return QMessageBox::No;
  }
}

QWidget* messageBox(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  static const int buttons[6][3] = {{IDOK, 0, 0},          {IDOK, IDCANCEL, 0},  {IDABORT, IDRETRY, IDIGNORE},
                                    {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
  // The low four bits choose the buttons, the next four the icon and the four above them the
  // default button. For flags 0x124 the type is 4 (Yes and No), the icon is the question mark and
  // def is 1, so No is the default.
  unsigned type = r.flags & 0x0F;
  // Keeps the index inside the six rows of the table; a type beyond them shows OK alone.
  if (type > 5) type = 0;
  unsigned def = (r.flags >> 8) & 0x0F;
  auto* box = new QMessageBox;
  box->setTextFormat(Qt::PlainText);  // outside text is never markup
  box->setText(qs(r.text));
  box->setWindowTitle(r.caption.empty() ? QString("Error") : qs(r.caption));
  switch (r.flags & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  int escape = 0;
  for (int i = 0; i < 3; ++i) {
    int id = buttons[type][i];
    if (!id) continue;
    QAbstractButton* b = box->addButton(buttonOf(id));
    b->setProperty("answer", id);
    // A default number above 2 has no slot in the table, so the first button takes its place. The
    // cast holds because addButton returns a QPushButton for a standard button.
    if (static_cast<unsigned>(i) == def || (i == 0 && def > 2)) box->setDefaultButton(static_cast<QPushButton*>(b));
    // Escape means Cancel where there is one, or OK when it stands alone. Yes/No and
    // Abort/Retry/Ignore set no escape button here.
    if (id == IDCANCEL || (type == 0 && id == IDOK)) escape = id;
    if (escape == id) box->setEscapeButton(b);
  }
  QObject::connect(box, &QMessageBox::buttonClicked, box, [s](QAbstractButton* b) { s->answer(b->property("answer").toInt()); });
  // Covers a box that ends without a click. The request is captured as a copy, so the lambda does
  // not depend on the caller's object.
  QObject::connect(box, &QDialog::finished, box, [s, r] { s->answer(HeadlessBackend::defaultAnswer(r)); });
  return box;
}

// Serves three kinds with one dialog: a folder comes back in values.folder, a file to open or save
// in values.path. The lambdas share the answer state with the entry in modals, where openModal
// picks it up on a later call.
QWidget* fileDialog(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  QStringList names;
  QString filters = nameFilters(r.filter, &names);
  QString start = qs(r.folder);
  auto* d = new QFileDialog(nullptr, qs(r.caption), start, filters);
  if (r.kind == Kind::Folder) {
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly);
    if (!r.text.empty()) d->setWindowTitle(qs(r.text));
  } else if (r.kind == Kind::SaveFile) {
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off when the request does
    // not want it.
    if (!(r.flags & OFN_OVERWRITEPROMPT)) d->setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    d->setFileMode(QFileDialog::ExistingFile);
  }
  if (!r.path.empty()) d->selectFile(qs(r.path));
  // filterIndex counts from 1: 2 selects names[1]. Zero or a number past the list leaves Qt's own
  // choice.
  if (r.filterIndex >= 1 && r.filterIndex <= names.size()) d->selectNameFilter(names[r.filterIndex - 1]);
  QObject::connect(d, &QFileDialog::accepted, d, [s, d, names, kind = r.kind] {
    QString chosen = d->selectedFiles().value(0);
    if (kind == Kind::Folder) s->values.folder = us(chosen);
    else s->values.path = us(chosen);
    // indexOf gives -1 for a filter that is not in the list, which becomes 0 here; openModal takes
    // 0 as no change.
    s->values.filterIndex = static_cast<int>(names.indexOf(d->selectedNameFilter())) + 1;
    s->answer(IDOK);
  });
  QObject::connect(d, &QDialog::rejected, d, [s] { s->answer(IDCANCEL); });
  return d;
}

QWidget* colorDialog(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  auto* d = new QColorDialog(qtColor(r.color));
  QObject::connect(d, &QColorDialog::colorSelected, d, [s](const QColor& c) {
    s->values.color = fromQt(c);
    s->answer(IDOK);
  });
  QObject::connect(d, &QDialog::rejected, d, [s] { s->answer(IDCANCEL); });
  return d;
}

QWidget* fontDialog(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  auto* d = new QFontDialog(qtFont(r.font));
  QObject::connect(d, &QFontDialog::fontSelected, d, [s](const QFont& f) {
    Font out;
    // The family goes back to a face name the core's programs know, so Liberation Sans is stored
    // as Arial.
    out.face = windowsFace(f.family());
    // Sizes are kept in tenths of a point, rounded to the nearest: 8.25 points give 82.5 + 0.5,
    // stored as 83.
    out.pointSize = static_cast<int>(f.pointSizeF() * 10 + 0.5);
    out.weight = f.bold() ? FW_BOLD : FW_NORMAL;
    out.italic = f.italic();
    out.underline = f.underline();
    s->values.font = out;
    s->answer(IDOK);
  });
  QObject::connect(d, &QDialog::rejected, d, [s] { s->answer(IDCANCEL); });
  return d;
}

// Qt widgets put together by hand: the printer box offers the request's printer and takes a typed
// name. The fields are children of the dialog, so the pointers captured below are good for as long
// as its signals can fire.
QWidget* printSetup(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  auto* d = new QDialog;
  d->setWindowTitle("Print Setup");
  auto* form = new QFormLayout(d);
  auto* printer = new QComboBox(d);
  printer->setEditable(true);
  printer->addItem(qs(r.printer));
  auto* copies = new QSpinBox(d);
  copies->setRange(1, 999);
  // A request with 0 copies opens at 1, the lower end of the range.
  copies->setValue(std::max(1, r.copies));
  auto* orientation = new QComboBox(d);
  orientation->addItems({"Portrait", "Landscape"});
  orientation->setCurrentIndex(r.landscape ? 1 : 0);
  form->addRow("Printer:", printer);
  form->addRow("Copies:", copies);
  form->addRow("Orientation:", orientation);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  QObject::connect(d, &QDialog::accepted, d, [s, printer, copies, orientation] {
    s->values.printer = us(printer->currentText());
    s->values.copies = copies->value();
    s->values.landscape = orientation->currentIndex() == 1;
    s->answer(IDOK);
  });
  QObject::connect(d, &QDialog::rejected, d, [s] { s->answer(IDCANCEL); });
  return d;
}

// Copies the menu and its submenus once, at opening. The command id travels as the action's data,
// and popupMenu reads it in one place, since Qt reports a submenu's choice on the top menu too.
void fillPopup(QMenu* q, Menu& menu) {
  for (int i = 0; i < menu.count(); ++i) {
    Menu::Item& it = menu.at(i);
    if (it.separator) {
      q->addSeparator();
    } else if (it.popup) {
      QMenu* sub = q->addMenu(qs(it.text));
      sub->setEnabled(!it.grayed);
      fillPopup(sub, *it.popup);
    } else {
      QAction* a = q->addAction(qs(it.text));
      a->setData(it.id);
      a->setEnabled(!it.grayed);
      a->setCheckable(it.checked);
      a->setChecked(it.checked);
    }
  }
}

QWidget* popupMenu(QtBackend::Impl::OpenModal& om, const ModalRequest& r) {
  std::shared_ptr<Answer> s = om.state;
  auto* q = new QMenu;
  if (r.menu) fillPopup(q, *r.menu);
  QObject::connect(q, &QMenu::triggered, q, [s](QAction* a) { s->answer(a->data().toInt()); });
  // A choice arrives after the menu hides; a menu closed without one answers 0.
  QObject::connect(q, &QMenu::aboutToHide, q, [s, q] {
    // The menu is the timer's context, so a menu destroyed before the timer fires gives no late
    // answer.
    QTimer::singleShot(0, q, [s] { s->answer(0); });
  });
  return q;
}

}  // namespace

// Called again and again for the same request, which is known by its address. The first call opens
// the dialog and adds an entry to modals; later calls return until the answer is there, then copy
// it into the request, drop the entry and complete the request.
void QtBackend::Impl::openModal(ModalRequest& r) {
  for (auto it = modals.begin(); it != modals.end(); ++it) {
    OpenModal& m = **it;
    if (m.request != &r) continue;
    Answer& a = *m.state;
    if (!a.answered) return;
    r.path = a.values.path.empty() ? r.path : a.values.path;
    r.folder = a.values.folder.empty() ? r.folder : a.values.folder;
    // The remaining values are taken over on OK alone, so cancelling leaves the printer, font and
    // filter of the request as they were.
    if (a.result == IDOK) {
      r.filterIndex = a.values.filterIndex > 0 ? a.values.filterIndex : r.filterIndex;
      if (r.kind == Kind::Color || r.kind == Kind::Font) r.color = a.values.color ? a.values.color : r.color;
      if (r.kind == Kind::Font) r.font = a.values.font;
      if (r.kind == Kind::PrintSetup) {
        r.printer = a.values.printer;
        r.copies = a.values.copies;
        r.landscape = a.values.landscape;
      }
    }
    // Copied out first, because a refers into the entry that erase destroys. The entry is gone
    // before complete runs, and the iterator is not used after it.
    int result = a.result;
    modals.erase(it);
    r.complete(result);
    return;
  }
  if (r.kind == Kind::Dialog) {
    // The dialog is a window tree of the core; its peer shows it.
    if (r.dialog)
      if (Peer* p = peer(*r.dialog); p && p->frame && p->frame->isVisible()) p->frame->raise();
    return;
  }
  auto m = std::make_unique<OpenModal>();
  m->request = &r;
  // The depth at opening lets closeAbandoned tell later that the loop waiting for this answer has
  // ended.
  m->depth = Loop::current().modalDepth();
  // The font dialog reports no colour, so a font request starts with its own colour as the answer.
  m->state->values.color = r.kind == Kind::Font ? r.color : 0;
  QWidget* d = nullptr;
  switch (r.kind) {
    case Kind::MessageBox: d = messageBox(*m, r); break;
    case Kind::OpenFile: case Kind::SaveFile: case Kind::Folder: d = fileDialog(*m, r); break;
    case Kind::Color: d = colorDialog(*m, r); break;
    case Kind::Font: d = fontDialog(*m, r); break;
    case Kind::PrintSetup: d = printSetup(*m, r); break;
    case Kind::PopupMenu: d = popupMenu(*m, r); break;
    default: break;
  }
  // A kind without a dialog is answered at once with the default, so the loop does not wait for
  // nothing.
  if (!d) {
    r.complete(HeadlessBackend::defaultAnswer(r));
    return;
  }
  m->dialog = d;
  if (auto* menu = qobject_cast<QMenu*>(d)) {
    menu->popup(QCursor::pos());
  } else {
    d->setWindowModality(Qt::ApplicationModal);
    d->adjustSize();
    Window* owner = r.owner ? r.owner->topLevel() : nullptr;
    Peer* op = owner ? peer(*owner) : nullptr;
    QRect over = op && op->frame && op->frame->isVisible() ? op->frame->geometry()
                 : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // Centres the dialog over the owner's frame, or over the screen if no owner is visible. For a
    // frame 800 wide at x 100 the centre is 499, so a dialog 400 wide goes to x 299.
    if (over.isValid()) d->move(over.center() - QPoint(d->width() / 2, d->height() / 2));
    // The builders other than popupMenu return QDialog classes, which makes this cast valid. open
    // shows the dialog and returns at once.
    static_cast<QDialog*>(d)->open();
  }
  modals.push_back(std::move(m));
}

void QtBackend::Impl::closeAbandoned() {
  // An entry made at depth 2 is erased once the depth has fallen to 1. Its request is not
  // completed.
  int depth = Loop::current().modalDepth();
  // A question whose modal loop has ended (a quit) is closed.
  for (auto it = modals.begin(); it != modals.end();) it = (*it)->depth > depth ? modals.erase(it) : std::next(it);
}

}  // namespace platform::win::qt
