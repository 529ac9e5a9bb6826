#pragma once
// A box a page shows (an alert, a confirm, a prompt, the leave-page
// question, a sign-in): drawn over its tab's content, a child of the page's
// own view. It belongs to that tab alone: it shows only while the tab is
// the one shown (hidden and shown again with the view), it blocks nothing
// but the page under it (the rest of the window, the other tabs and windows
// stay usable), and several tabs may each have one. A dim layer over the
// whole page takes the clicks meant for it; the box itself sits at the top
// of the page, its keyboard kept in it while it is up.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWebEngineView;

namespace parvello::host::qt {

class PageBox final : public QWidget {
  Q_OBJECT

 public:
  enum class Answer { Accept, Reject };

  // A box over `view`, shown once it runs or opens.
  explicit PageBox(QWebEngineView* view);
  // A box that goes unanswered answers Reject.
  ~PageBox() override;
  PageBox(const PageBox&) = delete;
  PageBox& operator=(const PageBox&) = delete;

  // Its parts, top to bottom, in the order they are added.
  void set_title(const QString& title);
  // Plain text, never markup; long text scrolls inside the box, so its
  // buttons stay in reach.
  void add_words(const QString& text);
  // Someone else's words (a server's), set apart from the browser's: in
  // quotes, slanted, indented.
  void add_quoted(const QString& text);
  QLineEdit* add_field(const QString& label, const QString& value, bool secret);
  // The answering buttons: `accept` is the default (Return); `reject`, when
  // given, is also Escape, which otherwise accepts (an alert's OK).
  void set_buttons(const QString& accept, const std::optional<QString>& reject);

  // Shows the box; `done` runs once with the answer (Reject when cancelled).
  // Nothing waits for it: the program goes on meanwhile.
  void open(std::function<void(Answer)> done);
  // Answers Reject, as a close of its tab does.
  void cancel() { finish(Answer::Reject); }
  bool answered() const { return answer_.has_value(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void show_over_view();
  void place();
  void finish(Answer answer);
  // The keyboard to the box's first field, else its default button, when
  // the box is on show in the active window.
  void take_keyboard();
  void keep_keyboard(QWidget* now);

  QPointer<QWebEngineView> view_;
  QFrame* card_;
  QVBoxLayout* parts_;
  QWidget* first_field_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* reject_ = nullptr;
  // Whether it has had the keyboard since it showed: a window made active
  // later gives it the keyboard once.
  bool had_keyboard_ = false;
  std::optional<Answer> answer_;
  std::function<void(Answer)> done_;
};

// Whether `widget` is part of a page's box: what is typed or clicked there
// is the browser's, never the page's.
bool in_page_box(const QWidget* widget);

}  // namespace parvello::host::qt
