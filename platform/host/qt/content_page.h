#pragma once
// A content webview's page: main-frame navigations go through the engine's
// navigation hook, and the boxes the page opens (its alert, confirm and
// prompt, the leave-page question, a sign-in) are the browser's own, drawn
// over the page's own view and named for the asking site (page_box.h); its
// file chooser is a window of its own that follows the view
// (upload_chooser.h).
//
// They belong to the page's tab, one on show at a time (the others wait
// their turn), and none of them holds the browser: Qt 6.4 answers the
// engine's questions only by returning, on the thread every page and the
// interface are served from, so no box is waited for there. The page's
// script dialogs wait in the page itself (box_channel.h); the engine's own
// questions are answered at once (a sign-in is declined and asked again
// with the user's answer, a load waiting on the leave-page question stays
// and is made again once the user leaves). Closing the tab answers its
// boxes, and a page that goes asks nothing more.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/engine.h"
#include "platform/host/qt/page_box.h"

class QAuthenticator;
class QFileDialog;
class QWebEngineUrlRequestJob;
class QWebEngineView;

namespace parvello::host::qt {

struct BoxRequest;
class PageHold;
class QtEngine;

class ContentPage final : public QWebEnginePage {
 public:
  // The page of `view`, whose boxes are drawn over it.
  ContentPage(QWebEngineProfile* profile, QWebEngineView* view, QtEngine* engine);
  ~ContentPage() override;
  // None once the webview is closed: the page may outlive its engine until
  // Qt deletes it.
  QtEngine* engine() { return engine_; }
  // The webview goes: the page's boxes and its waiting questions are
  // answered as its close answers them.
  void detach();
  bool going() const { return going_; }
  // A box is up over the page, or waits its turn.
  bool shows_box() const { return box_ || !asks_.empty() || !chooser_.isNull(); }

  // A frame's alert, confirm or prompt, waiting in the page for its answer.
  void box_requested(QWebEngineUrlRequestJob* job, const BoxRequest& request);
  // A site (or a proxy, named by its host) asks for a name and password.
  // Answered at once: with the user's answer to an earlier box for the same
  // site and realm (taken once), else declined, which shows the server's
  // own page while a box asks the user; the page is loaded again with the
  // answer. Never left untouched: the engine would send an empty name and
  // password again and again.
  void ask_sign_in(const QUrl& url, QAuthenticator* authenticator, const std::optional<QString>& proxy);
  // Whether a request of the page waits while the user is asked to sign in
  // to where it goes: a page that asks again after each Cancel (by fetching
  // the address again) is not answered for it again and again meanwhile.
  bool holds_request(const QUrl& url, bool main_frame) const;
  // The browser makes a main-frame navigation of the page (an address it
  // loads, or its back, forward or reload): how to make it again, should the
  // page's leave-page question keep it waiting until the user leaves.
  void browser_navigates(std::function<void()> again);

  // Closing the page, in the steps of `EngineWebview`: whether it would ask
  // (a `beforeunload` handler that asks, in any frame the user has used,
  // also one of another site: a script run in the main frame, whose own
  // script asks the frames it cannot reach, box_channel.h), the question in
  // a box over the page, and its going.
  void probe_leave_question(std::function<void(bool)> done);
  // The frames' combined answer to the probe with this token, through the
  // box channel; an answer to any other probe is dropped.
  void leave_answered(const QString& probe, bool asks);
  void ask_to_close(std::function<void(CloseAnswer)> done);
  // The page is told it is unloaded (the engine's RequestClose, its own
  // leave-page question answered Leave at once), and is held from deletion
  // until the engine says it may close, or kGoingBound has passed (a page
  // with a debugger attached may never say so).
  void go();

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // A web page's console is the page's own: what it (or the engine about
  // it, such as a refused data: address in full) writes there never reaches
  // the browser's standard error.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  // The engine's own dialogs: each answered at once (see above).
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_value,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_types) override;

 private:
  // A box waiting its turn: how to make it, and what its answer does (none:
  // it went unshown). `tie` gone (the request it answers went) drops it.
  struct Ask {
    std::function<std::unique_ptr<PageBox>()> make;
    std::function<void(std::optional<PageBox::Answer>)> done;
    QPointer<QObject> tie;
    bool tied = false;
    // Asked by the document on show (its alert, confirm or prompt, a
    // sign-in for it): it goes when the page goes to another document.
    bool of_document = true;
  };
  // A frame's confirm that asked whether it may show a box.
  struct Mark {
    QString kind;
    QUrl origin;
  };
  struct SignIn {
    QString realm;
    QString name;
    QString password;
  };

  bool live() const { return engine_ && !going_; }
  QWebEngineView* view() const { return view_; }
  void enqueue(Ask ask);
  void show_next();
  // Every box goes unanswered (the page is closing).
  void drop_boxes();
  // The boxes of the document on show go unanswered (the page goes to
  // another document): a document waiting on one would never let the next
  // one in. The questions about leaving the page stay.
  void drop_document_boxes();
  void answer_probes(bool asks);
  void answer_close_questions(CloseAnswer answer);

  QtEngine* engine_;
  QPointer<QWebEngineView> view_;
  QString box_id_;
  bool going_ = false;
  std::unique_ptr<PageHold> going_hold_;
  QPointer<PageBox> box_;
  // The file chooser while it is up (its loop runs inside chooseFiles).
  QPointer<QFileDialog> chooser_;
  bool box_of_document_ = false;
  std::function<void(std::optional<PageBox::Answer>)> box_done_;
  std::deque<Ask> asks_;
  QHash<QString, Mark> marks_;
  QSet<QString> signing_in_;
  QHash<QString, SignIn> sign_ins_;
  std::function<void()> browser_navigation_;
  bool leave_once_ = false;
  std::vector<std::function<void(bool)>> probes_;
  // The token of the probe the waiting ones take their answer from, and
  // whether its script still runs in the main frame.
  QString probe_token_;
  bool probe_running_ = false;
  std::vector<std::function<void(CloseAnswer)>> close_questions_;
  // Cleared first in the destructor. The engine answers the scripts still
  // running when the page goes from ~QWebEnginePage, after this class's part
  // is gone, when a QPointer to it still reads as set.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace parvello::host::qt
