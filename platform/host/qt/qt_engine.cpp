/*
 * Carries out the browser's calls on one web view and turns the page's permission requests into
 * questions for the program. Each call looks its page up again through `page()`, so one made after
 * the view has gone ends in an error, a default answer or nothing at all. Navigations announce the
 * address they ask for and leave the page a way to repeat them before the engine is told to act.
 * Permission answers travel back through callbacks that may run long after the question.
 */
#include "platform/host/qt/qt_engine.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <memory>

#include "platform/host/qt/content_page.h"
#include "platform/host/qt/qt_enums.h"
#include "platform/host/qt/qt_permission_deferral.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

// A dark `color-scheme` on every document of the page.
constexpr const char* kDarkScript =
    "(function(){function f(){var s=document.createElement('style');s.textContent=':root{color-scheme:dark}';"
    "(document.head||document.documentElement).appendChild(s);}"
    "if(document.documentElement)f();else document.addEventListener('readystatechange',f,{once:true});})();";

}  // namespace

// The cast is unchecked, so the view must hold a ContentPage whenever this is called; null once
// the view is destroyed.
ContentPage* QtEngine::page() const { return view_ ? static_cast<ContentPage*>(view_->page()) : nullptr; }

// The engine returns nothing from a triggered action, so success here means only that there was a
// page to act on.
Result<> QtEngine::act(QWebEnginePage::WebAction action) {
  if (!page()) return gone();
  page()->triggerAction(action);
  return {};
}

Result<> QtEngine::reload() {
  if (!page()) return gone();
  if (document_asked_) document_asked_(page()->url());
  // Made again should the page's leave-page question keep it waiting.
  page()->browser_navigates([this] { (void)reload(); });
  return act(QWebEnginePage::Reload);
}

Result<> QtEngine::go_back() { return go(-1); }

Result<> QtEngine::go_forward() { return go(1); }

// `document_asked_` hears the target address before the engine acts. Without an entry to step to,
// the action is still triggered but nothing is announced.
Result<> QtEngine::go(int step) {
  if (!page()) return gone();
  QWebEngineHistory* history = page()->history();
  const bool can = step < 0 ? history->canGoBack() : history->canGoForward();
  if (can && document_asked_) {
    // A step to an address that differs from this one only in its fragment
    // stays in this document: no other comes.
    const QUrl to = (step < 0 ? history->backItem() : history->forwardItem()).url();
    // A step from /a#x to /a#y compares /a with /a and announces nothing; one from /a#x to /b#x
    // does.
    if (to.adjusted(QUrl::RemoveFragment) != page()->url().adjusted(QUrl::RemoveFragment)) document_asked_(to);
  }
  page()->browser_navigates([this, step] { (void)go(step); });
  return act(step < 0 ? QWebEnginePage::Back : QWebEnginePage::Forward);
}

Result<> QtEngine::set_muted(bool muted) {
  if (!page()) return gone();
  page()->setAudioMuted(muted);
  // Raised with the value just set, even when the page was muted that way already.
  raise_audio_changed(page()->recentlyAudible(), muted);
  return {};
}

bool QtEngine::muted() const { return page() && page()->isAudioMuted(); }

bool QtEngine::audio_playing() const { return page() && page()->recentlyAudible(); }

Result<> QtEngine::print() {
  if (!view_) return gone();
  auto* printer = new QPrinter();
  auto* dialog = new QPrintDialog(printer, view_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWebEngineView> view = view_;
  QObject::connect(dialog, &QDialog::finished, [view, printer](int result) {
    if (result != QDialog::Accepted || !view) {
      delete printer;
      return;
    }
    QObject::connect(view, &QWebEngineView::printFinished, [printer](bool) { delete printer; });
    view->print(printer);
  });
  // `open` returns without waiting for the user, so the result says the dialog was shown, not that
  // anything was printed. The work goes on in the `finished` handler.
  dialog->open();
  return {};
}

Result<> QtEngine::open_devtools() {
  if (!page()) return gone();
  // The tools window deletes itself when closed, which clears this guarded pointer; the next call
  // then builds a new one. While it is open, a call only brings it forward.
  if (!devtools_) {
    devtools_ = new QWebEngineView();
    devtools_->setAttribute(Qt::WA_DeleteOnClose);
    devtools_->setWindowTitle(QStringLiteral("Developer tools"));
    devtools_->resize(900, 600);
    // Owned by the tools window, so closing that window destroys this page too.
    auto* tools = new QWebEnginePage(page()->profile(), devtools_);
    devtools_->setPage(tools);
    page()->setDevToolsPage(tools);
  }
  devtools_->show();
  devtools_->raise();
  devtools_->activateWindow();
  return {};
}

Result<> QtEngine::download_url(const std::string& url, const std::string& file_name) {
  if (!page()) return gone();
  // This only asks: the engine reports the download later through its profile, so an ok result
  // says nothing of the transfer.
  page()->download(QUrl(qs(url)), qs(file_name));
  return {};
}

Result<> QtEngine::set_permission_state(PermissionKind kind, const std::string& origin, PermissionState state) {
  if (!page()) return gone();
  // Kinds Qt never asks for have no engine state; the stored decisions
  // of the browser still answer them.
  auto feature = feature_of(kind);
  if (!feature) return {};
  // Any state other than Allow or Deny clears the engine's decision for the origin, so that it
  // asks again.
  auto policy = state == PermissionState::Allow  ? QWebEnginePage::PermissionGrantedByUser
                : state == PermissionState::Deny ? QWebEnginePage::PermissionDeniedByUser
                                                 : QWebEnginePage::PermissionUnknown;
  page()->setFeaturePermission(QUrl(qs(origin)), *feature, policy);
  return {};
}

// The engine cannot emulate the colour-scheme media feature from the
// program. The closest per-page means is a dark `color-scheme` on every
// document of the page, which darkens the engine's own styles though it
// leaves the `prefers-color-scheme` query as it is.
Result<> QtEngine::set_site_switches(const SiteSwitches& switches) {
  if (!page()) return gone();
  QWebEngineSettings* settings = page()->settings();
  // The engine's setting is the opposite of the switch: autoplay allowed means no gesture
  // required.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !switches.autoplay);
  // Pasting by script takes effect only with clipboard access on as well, so both attributes
  // follow one switch.
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, switches.clipboard_read);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, switches.clipboard_read);
  return {};
}

void QtEngine::set_forced_dark(std::function<void(Result<>)> done) {
  Result<> answer;
  if (!page()) {
    answer = gone();
  } else if (!dark_) {
    QWebEngineScript script;
    script.setName(QStringLiteral("parvello-dark"));
    script.setSourceCode(QString::fromLatin1(kDarkScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    // The inserted script reaches only documents created from now on, hence the direct run for the
    // one already shown. `dark_` keeps a second call from inserting it twice, and that call still
    // answers with success.
    page()->scripts().insert(script);
    page()->runJavaScript(QString::fromLatin1(kDarkScript), QWebEngineScript::ApplicationWorld);
    dark_ = true;
  }
  // The answer goes through the sink's queue, on the failing path too; without a sink it is
  // dropped.
  if (done && sink_) sink_->defer([done, answer] { done(answer); });
}

// The engine goes on from the active match when the text is the one it
// searched last; an empty text ends its search, so the next one starts over.
void QtEngine::find_text(const FindTextRequest& request, std::function<void(Result<FindTextResult>)> done) {
  if (!page()) {
    Result<FindTextResult> answer = std::unexpected(gone().error());
    if (done && sink_) sink_->defer([done, answer] { done(answer); });
    return;
  }
  // An empty search resets the engine's session, so it has to come before the real search below.
  if (request.text.empty() || request.new_search) page()->findText(QString());
  if (request.text.empty()) {
    if (done && sink_) sink_->defer([done] { done(FindTextResult{}); });
    return;
  }
  QWebEnginePage::FindFlags flags;
  if (request.case_sensitive) flags |= QWebEnginePage::FindCaseSensitively;
  if (request.backward) flags |= QWebEnginePage::FindBackward;
  // Here `done` runs from the engine's own callback, not through the sink. Negative counts are
  // raised to 0.
  page()->findText(qs(request.text), flags, [done](const QWebEngineFindTextResult& found) {
    if (done) done(FindTextResult{std::max(0, found.numberOfMatches()), std::max(0, found.activeMatch())});
  });
}

// `apply` gets the answer by one of two routes: a handler that took a deferral completes it later,
// otherwise the state the handlers left in the request is applied before this returns.
void QtEngine::ask(PermissionKind kind, const std::string& uri, std::function<void(PermissionState)> apply) {
  PermissionRequest request;
  request.kind = kind;
  request.uri = uri;
  request.saves_in_profile = false;
  request.make_deferral = [apply] { return std::make_shared<QtPermissionDeferral>(apply); };
  raise_permission_requested(request);
  if (!request.deferral) std::make_shared<QtPermissionDeferral>(apply)->complete(request.state);
}

void QtEngine::ask_permission(const QUrl& origin, QWebEnginePage::Feature feature) {
  auto kinds = permission_kinds_of(feature);
  // A request for several kinds is granted only when every one is allowed.
  struct Joint {
    std::size_t left = 0;
    bool allowed = true;
  };
  // Shared by the callbacks of all the kinds, and `left` is set before the first question because
  // `ask` may answer at once. For camera and microphone it starts at 2: Allow for the camera
  // leaves 1 and returns, then Deny for the microphone reaches 0 with `allowed` false, and the
  // joint feature is refused once.
  auto joint = std::make_shared<Joint>();
  joint->left = kinds.size();
  QPointer<QWebEnginePage> page = this->page();
  for (PermissionKind kind : kinds) {
    ask(kind, ss(origin.toString()), [page, origin, feature, joint](PermissionState s) {
      joint->allowed = joint->allowed && s == PermissionState::Allow;
      // The page may have been destroyed while the question was open; the guarded pointer is then
      // null and there is nobody to answer.
      if (--joint->left > 0 || !page) return;
      // Without an answer of its own the engine would wait forever, so the
      // engine's default is a refusal.
      page->setFeaturePermission(origin, feature,
                                 joint->allowed ? QWebEnginePage::PermissionGrantedByUser
                                                : QWebEnginePage::PermissionDeniedByUser);
    });
  }
}

void QtEngine::ask_file_access(QWebEngineFileSystemAccessRequest request) {
  // The callback holds its own copy of the request, so it can be answered after this call returns;
  // `mutable` is needed because accepting and rejecting change it. Anything but Allow rejects.
  ask(PermissionKind::FileReadWrite, ss(request.origin().toString()), [request](PermissionState s) mutable {
    if (s == PermissionState::Allow) request.accept();
    else request.reject();
  });
}

void QtEngine::probe_leave_question(std::function<void(bool)> done) {
  if (ContentPage* p = page()) {
    p->probe_leave_question(std::move(done));
  } else if (done) {
    // Without a page there is nothing to ask, and `done` must still hear an answer or its caller
    // would keep waiting.
    done(false);
  }
}

void QtEngine::ask_to_close(std::function<void(CloseAnswer)> done) {
  if (ContentPage* p = page()) {
    p->ask_to_close(std::move(done));
  } else if (done) {
    // A page that has gone cannot object, so the close goes ahead.
    done(CloseAnswer::Close);
  }
}

void QtEngine::let_go() {
  if (ContentPage* p = page()) p->go();
}

bool QtEngine::shows_box() const {
  const ContentPage* p = page();
  return p && p->shows_box();
}

void QtEngine::closing() {
  // The tools window has no parent widget, so destroying the view would not take it along.
  if (devtools_) devtools_->close();
}

}  // namespace parvello::host::qt
