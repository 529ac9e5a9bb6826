#include "platform/host/qt/page_box.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <algorithm>

namespace parvello::host::qt {

namespace {

// The box's width at most, its margin from the page's edges, and how much of
// the page's height one text of it may take before it scrolls.
constexpr int kWidest = 480;
constexpr int kMargin = 16;
constexpr double kTextShare = 0.4;
// The dim layer over the page.
constexpr QColor kDim(0, 0, 0, 96);

// A text of the box: plain, wrapped (within a word too, so a long word
// never widens the box), selectable with the mouse, scrolling when taller
// than its share of the page.
class BoxText final : public QTextEdit {
 public:
  BoxText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent"));
    document()->setDocumentMargin(0);
    setPlainText(text);
  }
  void indent(int by) {
    indent_ = by;
    setViewportMargins(by, 0, 0, 0);
  }
  // Its height for `width`, at most `tallest`.
  void fit(int width, int tallest) {
    document()->setTextWidth(width - indent_);
    const int needed = static_cast<int>(document()->documentLayout()->documentSize().height()) + 2 * frameWidth() + 1;
    setFixedHeight(std::min(needed, std::max(tallest, fontMetrics().height() * 2)));
  }

 private:
  int indent_ = 0;
};

}  // namespace

PageBox::PageBox(QWebEngineView* view) : QWidget(view), view_(view) {
  setContextMenuPolicy(Qt::PreventContextMenu);
  setFocusPolicy(Qt::NoFocus);
  card_ = new QFrame(this);
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setFrameShadow(QFrame::Raised);
  card_->setAutoFillBackground(true);
  card_->setBackgroundRole(QPalette::Window);
  parts_ = new QVBoxLayout(card_);
  parts_->setContentsMargins(20, 16, 20, 16);
  parts_->setSpacing(10);
  hide();
  view->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keep_keyboard(now); });
}

PageBox::~PageBox() {
  if (view_) view_->removeEventFilter(this);
  finish(Answer::Reject);
}

void PageBox::set_title(const QString& title) {
  auto* text = new BoxText(title, card_);
  QFont bold = text->font();
  bold.setBold(true);
  text->setFont(bold);
  parts_->addWidget(text);
}

void PageBox::add_words(const QString& words) { parts_->addWidget(new BoxText(words, card_)); }

void PageBox::add_quoted(const QString& words) {
  auto* text = new BoxText(QStringLiteral("\u201c") + words + QStringLiteral("\u201d"), card_);
  QFont slanted = text->font();
  slanted.setItalic(true);
  text->setFont(slanted);
  text->indent(12);
  parts_->addWidget(text);
}

QLineEdit* PageBox::add_field(const QString& label, const QString& value, bool secret) {
  auto* field = new QLineEdit(card_);
  field->setText(value);
  if (secret) field->setEchoMode(QLineEdit::Password);
  if (label.isEmpty()) {
    parts_->addWidget(field);
  } else {
    auto* row = new QFormLayout();
    row->addRow(label, field);
    parts_->addLayout(row);
  }
  if (!first_field_) first_field_ = field;
  return field;
}

void PageBox::set_buttons(const QString& accept, const std::optional<QString>& reject) {
  auto* buttons = new QDialogButtonBox(card_);
  accept_ = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
  accept_->setDefault(true);
  if (reject) reject_ = buttons->addButton(*reject, QDialogButtonBox::RejectRole);
  // Return on a button presses it, as in a dialog.
  for (QAbstractButton* b : buttons->buttons()) static_cast<QPushButton*>(b)->setAutoDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { finish(Answer::Accept); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { finish(Answer::Reject); });
  parts_->addWidget(buttons);
}

void PageBox::open(std::function<void(Answer)> done) {
  if (answer_) {
    if (done) done(*answer_);
    return;
  }
  done_ = std::move(done);
  show_over_view();
}

void PageBox::show_over_view() {
  place();
  raise();
  show();
}

void PageBox::place() {
  if (!view_) return;
  setGeometry(view_->rect());
  const int width = std::max(0, std::min(kWidest, view_->width() - 2 * kMargin));
  const QMargins margins = parts_->contentsMargins();
  const int inner = std::max(0, width - margins.left() - margins.right() - 2 * card_->frameWidth());
  const int tallest = static_cast<int>(view_->height() * kTextShare);
  for (auto* text : card_->findChildren<BoxText*>()) text->fit(inner, tallest);
  parts_->activate();
  const int height = std::min(card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(width)
                                                                   : card_->sizeHint().height(),
                              std::max(0, view_->height() - 2 * kMargin));
  card_->setGeometry((view_->width() - width) / 2, kMargin, width, height);
}

void PageBox::finish(Answer answer) {
  if (answer_) return;
  answer_ = answer;
  // Left to Qt, the keyboard would pass on as by a Tab press (to a tab's
  // close button in the chrome); it goes back to the page instead.
  QWidget* focused = QApplication::focusWidget();
  if (view_ && focused && (focused == this || isAncestorOf(focused))) view_->setFocus(Qt::OtherFocusReason);
  hide();
  if (done_) {
    auto done = std::move(done_);
    done_ = nullptr;
    done(answer);
  }
}

void PageBox::take_keyboard() {
  if (answer_ || !isVisible() || !window()->isActiveWindow()) return;
  QWidget* target = first_field_ ? first_field_ : static_cast<QWidget*>(accept_);
  if (target) target->setFocus(Qt::OtherFocusReason);
}

void PageBox::keep_keyboard(QWidget* now) {
  if (answer_ || !now || !view_ || !isVisible()) return;
  if (now == this || isAncestorOf(now)) {
    had_keyboard_ = true;
    return;
  }
  // The page under the box gets no keys while it is up.
  if (now == view_ || view_->isAncestorOf(now)) take_keyboard();
}

bool PageBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    switch (event->type()) {
      case QEvent::Resize: place(); break;
      // The engine may give the view a new surface for its page: the box
      // stays above it.
      case QEvent::ChildAdded:
      case QEvent::ChildPolished:
        if (static_cast<QChildEvent*>(event)->child() != this && !answer_) raise();
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PageBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  place();
  had_keyboard_ = false;
  take_keyboard();
}

void PageBox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A box that showed while its window was not the active one takes the
  // keyboard once the window is; after that the window keeps where the
  // user put it.
  if (event->type() == QEvent::ActivationChange && !had_keyboard_) take_keyboard();
}

void PageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kDim);
}

void PageBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: finish(reject_ ? Answer::Reject : Answer::Accept); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: finish(Answer::Accept); return;
    default: event->accept(); return;
  }
}

void PageBox::mousePressEvent(QMouseEvent* event) {
  // A click on the dim page (or the box's own ground) is the box's.
  event->accept();
  take_keyboard();
}

bool PageBox::focusNextPrevChild(bool next) {
  // Tab goes round the box's own fields and buttons, never out of it.
  QList<QWidget*> stops;
  // The window's focus chain is a ring: once round from the box's card.
  for (QWidget* w = card_->nextInFocusChain(); w && w != card_; w = w->nextInFocusChain()) {
    if (card_->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      stops.push_back(w);
    }
  }
  if (stops.isEmpty()) return true;
  const qsizetype at = stops.indexOf(QApplication::focusWidget());
  const qsizetype count = stops.size();
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool in_page_box(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<const PageBox*>(w)) return true;
  }
  return false;
}

}  // namespace parvello::host::qt
