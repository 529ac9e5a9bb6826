#include "platform/host/qt/content_page.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>
#include <chrono>

#include "platform/host/qt/box_channel.h"
#include "platform/host/qt/dialog_scope.h"
#include "platform/host/qt/press_witness.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/script_dialogs.h"
#include "platform/host/qt/sign_in_dialog.h"
#include "platform/host/qt/upload_chooser.h"

namespace parvello::host::qt {

namespace {

using namespace std::chrono_literals;

// How long a going page is waited for to say it may close.
constexpr auto kGoingBound = 10s;
// The frames' marks kept waiting for their request, at most.
constexpr qsizetype kMarksKept = 64;

// Who asks for a name and password: the proxy, or the site's origin.
QString sign_in_key(const QUrl& url, const std::optional<QString>& proxy) {
  if (proxy) return QStringLiteral("proxy ") + *proxy;
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Answers a frame's waiting box request; nothing once it went.
void reply(const QPointer<QWebEngineUrlRequestJob>& job, const QJsonValue& answer) {
  if (!job) return;
  auto* body = new QBuffer(job);
  body->setData(QJsonDocument::fromVariant(QVariantList{answer.toVariant()}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
  body->open(QIODevice::ReadOnly);
  job->reply("application/json", body);
}

}  // namespace

ContentPage::ContentPage(QWebEngineProfile* profile, QWebEngineView* view, QtEngine* engine)
    : QWebEnginePage(profile, view), engine_(engine), view_(view) {
  BoxChannel& channel = BoxChannel::instance();
  channel.serve(profile);
  box_id_ = channel.enrol(this);
  QWebEngineScript boxes;
  boxes.setName(QStringLiteral("parvello-boxes"));
  boxes.setSourceCode(box_script(box_id_, channel.marker()));
  boxes.setInjectionPoint(QWebEngineScript::DocumentCreation);
  boxes.setWorldId(QWebEngineScript::MainWorld);
  boxes.setRunsOnSubFrames(true);
  scripts().insert(boxes);
}

ContentPage::~ContentPage() {
  *alive_ = false;
  engine_ = nullptr;
  drop_boxes();
}

bool ContentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) {
  if (!engine_) return false;
  // Unknown schemes reach this page without a user gesture too (see
  // create_content_webview); one accepted here would be opened on the desktop.
  const bool engine_loads = engine_loads_scheme(ss(url.scheme()));
  if (!main_frame) return engine_loads;
  // The navigation the leave-page question held, or another, is under way.
  browser_navigation_ = nullptr;
  leave_once_ = false;
  engine_->nav_starting_id();
  const NavigationKind kind = NavigationTracker::kind_of(type);
  const auto now = UserActivation::Clock::now();
  const bool redirect = engine_->navigation().redirects(type);
  // Where a load the backend asked for is redirected to an address the
  // engine does not load, the engine hands that address over under the
  // load's own type, not as a redirect. Either way the navigation in flight
  // goes no further than here unless the hook lets this one through.
  const bool continues_in_flight =
      redirect || (!engine_loads && kind == NavigationKind::AddressLoad && engine_->navigation().in_flight());
  if (!engine_loads && engine_->press_could_pay(now)) {
    // An address that leaves the engine while a press could pay for it: the
    // main document on screen first says whether it asked for it itself.
    // The hook, which never lets such an address through, hears it then.
    QPointer<ContentPage> page = this;
    ask_press_witness(this, url, engine_->navigation().asked_for(), [page, url, kind, now](GestureClaim claim) {
      if (page && page->engine_) page->engine_->raise_navigation_starting(ss(url.toString()), kind, claim, now);
    });
    if (continues_in_flight) engine_->raise_navigation_abandoned();
    return false;
  }
  GestureClaim claim;
  claim.redirect = redirect;
  const bool proceeds =
      engine_->raise_navigation_starting(ss(url.toString()), kind, claim, now) == NavigationDecision::Proceed;
  // The hook may have closed the webview, which detaches this page.
  if (proceeds && engine_) {
    engine_->navigation().going_ahead(url, type);
    drop_document_boxes();
  } else if (engine_) {
    if (kind == NavigationKind::AddressLoad) engine_->load_refused();
    if (continues_in_flight) engine_->raise_navigation_abandoned();
  }
  return proceeds;
}

void ContentPage::detach() {
  engine_ = nullptr;
  answer_probes(false);
  drop_boxes();
  answer_close_questions(CloseAnswer::Close);
}

void ContentPage::enqueue(Ask ask) {
  ask.tied = !ask.tie.isNull();
  asks_.push_back(std::move(ask));
  // A page with a box up would ask nothing: the close answers its box.
  answer_probes(false);
  if (!box_) show_next();
}

void ContentPage::show_next() {
  while (!box_ && !asks_.empty()) {
    Ask ask = std::move(asks_.front());
    asks_.pop_front();
    if (!live() || !view_ || (ask.tied && !ask.tie)) {
      if (ask.done) ask.done(std::nullopt);
      continue;
    }
    std::unique_ptr<PageBox> made = ask.make();
    PageBox* box = made.release();  // the view owns it now; it goes once answered
    box_ = box;
    box_of_document_ = ask.of_document;
    box_done_ = std::move(ask.done);
    // The request it answers went (its frame went): the box goes too.
    if (ask.tie) connect(ask.tie.data(), &QObject::destroyed, box, [box] { box->cancel(); });
    QPointer<ContentPage> self = this;
    box->open([self, box](PageBox::Answer answer) {
      box->deleteLater();
      if (!self || self->box_ != box) return;
      auto done = std::move(self->box_done_);
      self->box_done_ = nullptr;
      self->box_ = nullptr;
      if (done) done(answer);
      if (self) self->show_next();
    });
  }
}

void ContentPage::drop_boxes() {
  auto waiting = std::move(asks_);
  asks_.clear();
  for (auto& ask : waiting) {
    if (ask.done) ask.done(std::nullopt);
  }
  if (box_) box_->cancel();
  if (chooser_) chooser_->reject();
}

void ContentPage::drop_document_boxes() {
  std::deque<Ask> kept;
  std::vector<Ask> dropped;
  for (auto& ask : asks_) {
    if (ask.of_document) {
      dropped.push_back(std::move(ask));
    } else {
      kept.push_back(std::move(ask));
    }
  }
  asks_ = std::move(kept);
  for (auto& ask : dropped) {
    if (ask.done) ask.done(std::nullopt);
  }
  if (box_ && box_of_document_) box_->cancel();
  if (chooser_) chooser_->reject();
}

void ContentPage::answer_probes(bool asks) {
  probe_token_.clear();
  auto waiting = std::move(probes_);
  probes_.clear();
  for (auto& done : waiting) {
    if (done) done(asks);
  }
}

void ContentPage::answer_close_questions(CloseAnswer answer) {
  auto waiting = std::move(close_questions_);
  close_questions_.clear();
  for (auto& done : waiting) {
    if (done) done(answer);
  }
}

void ContentPage::box_requested(QWebEngineUrlRequestJob* job, const BoxRequest& request) {
  QPointer<QWebEngineUrlRequestJob> waiting = job;
  const auto mark = marks_.constFind(request.mark);
  if (mark == marks_.constEnd() || mark->kind != request.kind || !live()) {
    reply(waiting, QJsonValue());
    if (mark != marks_.constEnd()) marks_.erase(mark);
    return;
  }
  const QUrl origin = mark->origin;
  marks_.erase(mark);
  Ask ask;
  ask.tie = job;
  auto field = std::make_shared<QPointer<QLineEdit>>();
  ask.make = [this, origin, request, field]() -> std::unique_ptr<PageBox> {
    if (request.kind == QLatin1String("alert")) return alert_box(view(), origin, request.message);
    if (request.kind == QLatin1String("confirm")) return confirm_box(view(), origin, request.message);
    QLineEdit* answer = nullptr;
    auto box = prompt_box(view(), origin, request.message, request.value, &answer);
    *field = answer;
    return box;
  };
  const QString kind = request.kind;
  ask.done = [waiting, kind, field](std::optional<PageBox::Answer> answer) {
    const bool accepted = answer == PageBox::Answer::Accept;
    if (kind == QLatin1String("confirm")) {
      reply(waiting, QJsonValue(accepted));
    } else if (kind == QLatin1String("prompt") && accepted && *field) {
      reply(waiting, QJsonValue((*field)->text()));
    } else {
      reply(waiting, QJsonValue());
    }
  };
  enqueue(std::move(ask));
}

void ContentPage::javaScriptAlert(const QUrl& origin, const QString& message) {
  // A frame the page's own alert missed (the engine's own, from a document
  // its script never reached): the words are shown, the page goes on. One
  // at a time: a page that alerts again meanwhile is not shown again.
  if (!live() || shows_box()) return;
  Ask ask;
  ask.make = [this, origin, message] { return alert_box(view(), origin, message); };
  enqueue(std::move(ask));
}

bool ContentPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  const QString& marker = BoxChannel::instance().marker();
  if (message.startsWith(marker + QLatin1Char(' '))) {
    // A frame asks whether it may show a box: the engine let its confirm
    // through, so it may, while the page is live.
    const QStringList parts = message.mid(marker.size() + 1).split(QLatin1Char(' '));
    if (!live() || parts.size() != 2) return false;
    if (marks_.size() >= kMarksKept) marks_.erase(marks_.begin());
    marks_.insert(parts[1], Mark{parts[0], origin});
    return true;
  }
  if (is_leave_question(message)) {
    // The engine's own question, before a load replaces the page or as a
    // going page is told it is unloaded. A page that goes, or whose user
    // has just chosen Leave, lets go; otherwise the load waits for the
    // user's answer in a box, and is made again once they leave.
    if (going_ || std::exchange(leave_once_, false)) return true;
    if (!live()) return false;
    auto again = browser_navigation_;
    if (!shows_box()) {
      Ask ask;
      ask.of_document = false;
      ask.make = [this, origin] { return leave_box(view(), origin); };
      QPointer<ContentPage> self = this;
      ask.done = [self, again](std::optional<PageBox::Answer> answer) {
        if (!self || !self->live()) return;
        if (answer != PageBox::Answer::Accept) {
          // The load the page asked about is not made: the tab is back at
          // the page it stays on, whatever address the load showed.
          self->engine_->raise_navigation_abandoned();
          return;
        }
        self->leave_once_ = true;
        if (again) again();
      };
      enqueue(std::move(ask));
    }
    return false;
  }
  // A frame the page's own confirm missed cannot wait for the user here.
  return false;
}

bool ContentPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  // As a confirm the page's own prompt missed.
  return false;
}

QStringList ContentPage::chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                                     const QStringList& accepted_types) {
  // One chooser at a time; none for a page that goes.
  if (!live() || !view_ || chooser_) return {};
  // The chooser runs a loop of its own (it follows the user's press in the
  // page): the page, its view and window stay until it returns. It is one
  // of the page's boxes: closing the tab (or the page going to another
  // document) answers it as a Cancel, and the close goes ahead once the
  // loop has returned.
  PageHold hold(this);
  auto dialog = upload_dialog(view(), mode, old_files, accepted_types);
  chooser_ = dialog.get();
  answer_probes(false);
  const int result = run_upload_dialog(*dialog, *view());
  chooser_ = nullptr;
  return live() ? chosen(*dialog, result) : QStringList();
}

void ContentPage::ask_sign_in(const QUrl& url, QAuthenticator* authenticator, const std::optional<QString>& proxy) {
  const QString key = sign_in_key(url, proxy);
  const QString realm = authenticator->realm();
  if (auto answer = sign_ins_.constFind(key); answer != sign_ins_.constEnd() && answer->realm == realm) {
    authenticator->setUser(answer->name);
    authenticator->setPassword(answer->password);
    sign_ins_.erase(answer);
    return;
  }
  // A null authenticator declines: the engine shows the server's answer.
  *authenticator = QAuthenticator();
  if (!live() || signing_in_.contains(key)) return;
  signing_in_.insert(key);
  auto fields = std::make_shared<SignInFields>();
  Ask ask;
  ask.make = [this, url, realm, proxy, fields] { return sign_in_box(view(), url, realm, proxy, *fields); };
  QPointer<ContentPage> self = this;
  ask.done = [self, key, realm, fields](std::optional<PageBox::Answer> answer) {
    if (!self) return;
    self->signing_in_.remove(key);
    if (answer != PageBox::Answer::Accept || !self->live() || !fields->name || !fields->password) return;
    // Taken by the next request that asks, once: the page loaded again.
    self->sign_ins_.insert(key, SignIn{realm, fields->name->text(), fields->password->text()});
    (void)self->engine_->reload();
  };
  enqueue(std::move(ask));
}

bool ContentPage::holds_request(const QUrl& url, bool main_frame) const {
  if (main_frame || signing_in_.isEmpty() || url.scheme() == QLatin1String(kBoxScheme)) return false;
  for (const QString& key : signing_in_) {
    if (key.startsWith(QLatin1String("proxy "))) return true;
  }
  return signing_in_.contains(sign_in_key(url, std::nullopt));
}

void ContentPage::browser_navigates(std::function<void()> again) { browser_navigation_ = std::move(again); }

void ContentPage::probe_leave_question(std::function<void(bool)> done) {
  if (!live() || shows_box()) {
    if (done) done(false);
    return;
  }
  probes_.push_back(std::move(done));
  // The main frame's script still runs (a page that hangs may never end
  // it): its answer is this probe's too.
  if (probe_running_) return;
  // Otherwise a new probe, whose answer is every waiting one's: frames that
  // have not answered an earlier one may since have changed.
  probe_running_ = true;
  const QString token = leave_token();
  probe_token_ = token;
  runJavaScript(leave_probe_script(token), QWebEngineScript::MainWorld,
                [self = this, alive = alive_, token](const QVariant& asks) {
                  if (!*alive) return;
                  self->probe_running_ = false;
                  if (self->probe_token_ != token) return;
                  // Frames of other sites answer through the box channel.
                  if (asks.typeId() == QMetaType::QString && asks.toString() == QLatin1String("waits")) return;
                  self->answer_probes(asks.typeId() == QMetaType::Bool && asks.toBool());
                });
}

void ContentPage::leave_answered(const QString& probe, bool asks) {
  if (!probe_token_.isEmpty() && probe == probe_token_) answer_probes(asks);
}

void ContentPage::ask_to_close(std::function<void(CloseAnswer)> done) {
  const bool asking = !close_questions_.empty();
  if (!asking && (!live() || shows_box())) {
    // Gone or going; or a box of its own is up, which the close answers.
    if (done) done(CloseAnswer::Close);
    return;
  }
  close_questions_.push_back(std::move(done));
  if (asking) return;
  Ask ask;
  ask.of_document = false;
  ask.make = [this] { return leave_box(view(), url()); };
  QPointer<ContentPage> self = this;
  ask.done = [self](std::optional<PageBox::Answer> answer) {
    if (!self) return;
    const bool stays = answer == PageBox::Answer::Reject && self->live();
    self->answer_close_questions(stays ? CloseAnswer::Stay : CloseAnswer::Close);
  };
  enqueue(std::move(ask));
}

void ContentPage::go() {
  if (going_) return;
  going_ = true;
  answer_probes(false);
  // Its boxes are answered first: a frame waiting on one runs its unload
  // handlers only once it has its answer.
  drop_boxes();
  answer_close_questions(CloseAnswer::Close);
  going_hold_ = std::make_unique<PageHold>(this);
  const auto gone = [this] { going_hold_.reset(); };
  connect(this, &QWebEnginePage::windowCloseRequested, this, gone);
  QTimer::singleShot(kGoingBound, this, gone);
  triggerAction(QWebEnginePage::RequestClose);
}

}  // namespace parvello::host::qt
