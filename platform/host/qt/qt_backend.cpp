// The desktop backend on Qt WebEngine. Everything here runs on the main
// thread except `wake` and permission completions, which hop onto it.
#include "platform/host/qt/qt_backend.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "platform/host/system_opener.h"
#include "platform/json/json.h"

namespace parvello::host::qt {

class QtBackend;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

constexpr double kCornerRadius = 8;

QRegion rounded_region(QRect rect, double radius) {
  if (radius <= 0) return QRegion(rect);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

// Runs `script` and hands back its value as JSON text, as the other engine
// does: undefined and functions become null, a thrown error is a failure.
QString json_result_wrapper(const std::string& script) {
  return qs("(function(){try{var r=(0,eval)(" + json::write(json::Value(script)) +
            ");var t=JSON.stringify(r);return t===undefined?'null':t;}catch(e){return {error:String(e)};}})()");
}

Result<std::string> script_result(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) return ss(v.toString());
  if (v.typeId() == QMetaType::QVariantMap) {
    return std::unexpected(ss(v.toMap().value("error").toString()));
  }
  return std::string("null");
}

// The host interface's permission kind numbers for what Qt asks.
std::vector<int> kinds_of(QWebEnginePage::Feature f) {
  switch (f) {
    case QWebEnginePage::Notifications: return {4};
    case QWebEnginePage::Geolocation: return {3};
    case QWebEnginePage::MediaAudioCapture: return {1};
    case QWebEnginePage::MediaVideoCapture: return {2};
    case QWebEnginePage::MediaAudioVideoCapture: return {2, 1};
    default: return {0};
  }
}

std::optional<QWebEnginePage::Feature> feature_of(int kind) {
  switch (kind) {
    case 1: return QWebEnginePage::MediaAudioCapture;
    case 2: return QWebEnginePage::MediaVideoCapture;
    case 3: return QWebEnginePage::Geolocation;
    case 4: return QWebEnginePage::Notifications;
    default: return std::nullopt;
  }
}

// The host interface's resource-context numbers for Qt's resource types.
int resource_context_of(QWebEngineUrlRequestInfo::ResourceType t) {
  using R = QWebEngineUrlRequestInfo;
  switch (t) {
    case R::ResourceTypeMainFrame:
    case R::ResourceTypeSubFrame: return 1;
    case R::ResourceTypeStylesheet: return 2;
    case R::ResourceTypeImage:
    case R::ResourceTypeFavicon: return 3;
    case R::ResourceTypeMedia: return 4;
    case R::ResourceTypeFontResource: return 5;
    case R::ResourceTypeScript:
    case R::ResourceTypeWorker:
    case R::ResourceTypeSharedWorker:
    case R::ResourceTypeServiceWorker: return 6;
    case R::ResourceTypeXhr: return 7;
    case R::ResourceTypePing:
    case R::ResourceTypeCspReport: return 14;
    default: return 16;
  }
}

// Answers the application origin from the embedded-file table.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(const AssetTable* table, QObject* parent) : QWebEngineUrlSchemeHandler(parent), table_(table) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestMethod() != "GET" || !table_) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto asset = serve_asset(*table_, ss(job->requestUrl().path()));
    if (!asset) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<const char*>(asset->body.data()), static_cast<qsizetype>(asset->body.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(asset->content_type), buffer);
  }

 private:
  const AssetTable* table_;
};

}  // namespace

// The object a chrome page reaches through the web channel.
class BridgeObject final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString windowLabel READ windowLabel CONSTANT)
 public:
  BridgeObject(QtBackend& backend, std::string label, QWebEnginePage* page)
      : backend_(backend), label_(std::move(label)), page_(page) {}
  QString windowLabel() const { return qs(label_); }
  Q_INVOKABLE void invoke(double call_id, const QString& command, const QString& args_json);
  using QObject::event;

 signals:
  void answered(double call_id, bool ok, const QString& payload_json);
  void event(const QString& name, const QString& payload_json);

 private:
  QtBackend& backend_;
  std::string label_;
  QPointer<QWebEnginePage> page_;
};

namespace {

// The chrome page stays on the application origin: the page bridge trusts
// the origin of the page's address, so nothing else may ever load in it.
class ChromePage final : public QWebEnginePage {
 public:
  ChromePage(QWebEngineProfile* profile, QObject* parent, std::string app_origin)
      : QWebEnginePage(profile, parent), app_origin_(std::move(app_origin)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return origin_of(ss(url.toString())) == app_origin_;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  std::string app_origin_;
};

class QtEngine;

class ContentPage final : public QWebEnginePage {
 public:
  ContentPage(QWebEngineProfile* profile, QObject* parent, QtEngine* engine)
      : QWebEnginePage(profile, parent), engine_(engine) {}
  // None once the webview is closed: the page may outlive its engine until
  // Qt deletes it.
  QtEngine* engine() { return engine_; }
  void detach() { engine_ = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;

 private:
  QtEngine* engine_;
};

class Interceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Interceptor(ContentPage* page) : QWebEngineUrlRequestInterceptor(page), page_(page) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  ContentPage* page_;
};

class QtDeferral final : public PermissionDeferral {
 public:
  explicit QtDeferral(std::function<void(PermissionState)> apply) : apply_(std::move(apply)) {}
  void complete(PermissionState state) override {
    if (done_.exchange(true)) return;
    // The answer may come from a worker; the page is touched on the main thread only.
    QMetaObject::invokeMethod(qApp, [apply = apply_, state] { apply(state); }, Qt::QueuedConnection);
  }

 private:
  std::function<void(PermissionState)> apply_;
  std::atomic<bool> done_{false};
};

class QtDownload final : public DownloadOperation {
 public:
  explicit QtDownload(QWebEngineDownloadRequest* d) : d_(d), uri_(ss(d->url().toString())) {}
  std::string uri() const override { return uri_; }
  std::int64_t bytes_received() const override { return d_ ? d_->receivedBytes() : last_bytes_; }
  std::optional<std::int64_t> total_bytes() const override {
    if (!d_ || d_->totalBytes() < 0) return std::nullopt;
    return d_->totalBytes();
  }
  State state() const override {
    if (!d_) return state_;
    switch (d_->state()) {
      case QWebEngineDownloadRequest::DownloadCompleted: return State::Completed;
      case QWebEngineDownloadRequest::DownloadCancelled:
      case QWebEngineDownloadRequest::DownloadInterrupted: return State::Interrupted;
      default: return State::InProgress;
    }
  }
  int interrupt_reason() const override {
    if (!d_) return reason_;
    if (d_->state() == QWebEngineDownloadRequest::DownloadCancelled) return 26;  // user cancelled
    return download_interrupt_reason_of(static_cast<int>(d_->interruptReason()));
  }
  Result<> pause() override {
    if (!d_) return std::unexpected(Error("the download is gone"));
    d_->pause();
    return {};
  }
  Result<> resume() override {
    if (!d_) return std::unexpected(Error("the download is gone"));
    d_->resume();
    return {};
  }
  Result<> cancel() override {
    if (!d_) return std::unexpected(Error("the download is gone"));
    d_->cancel();
    return {};
  }
  void on_state_changed(std::function<void()> handler) override { handlers_.push_back(std::move(handler)); }
  void drop_handlers() { handlers_.clear(); }
  void changed() {
    if (d_) {
      state_ = state();
      reason_ = interrupt_reason();
      last_bytes_ = d_->receivedBytes();
    }
    auto handlers = handlers_;
    for (auto& h : handlers) h();
  }

 private:
  QPointer<QWebEngineDownloadRequest> d_;
  std::string uri_;
  State state_ = State::InProgress;
  int reason_ = 0;
  std::int64_t last_bytes_ = 0;
  std::vector<std::function<void()>> handlers_;
};

constexpr const char* kDarkScript =
    "(function(){function f(){var s=document.createElement('style');s.textContent=':root{color-scheme:dark}';"
    "(document.head||document.documentElement).appendChild(s);}"
    "if(document.documentElement)f();else document.addEventListener('readystatechange',f,{once:true});})();";

class QtEngine final : public EngineWebview {
 public:
  QtEngine(QtBackend& backend, std::string label, QWebEngineView* view, BackendSink* sink)
      : EngineWebview(std::move(label)), backend_(backend), view_(view), sink_(sink) {}
  ContentPage* page() const { return view_ ? static_cast<ContentPage*>(view_->page()) : nullptr; }
  QWebEngineView* view() const { return view_; }

  Result<> set_muted(bool muted) override {
    if (!page()) return gone();
    page()->setAudioMuted(muted);
    raise_audio_changed(page()->recentlyAudible(), muted);
    return {};
  }
  bool muted() const override { return page() && page()->isAudioMuted(); }
  bool audio_playing() const override { return page() && page()->recentlyAudible(); }
  Result<> reload() override { return act(QWebEnginePage::Reload); }
  Result<> stop() override { return act(QWebEnginePage::Stop); }
  Result<> go_back() override { return act(QWebEnginePage::Back); }
  Result<> go_forward() override { return act(QWebEnginePage::Forward); }
  Result<> print() override {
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
    dialog->open();
    return {};
  }
  Result<> open_devtools() override {
    if (!page()) return gone();
    if (!devtools_) {
      devtools_ = new QWebEngineView();
      devtools_->setAttribute(Qt::WA_DeleteOnClose);
      devtools_->setWindowTitle(QStringLiteral("Developer tools"));
      devtools_->resize(900, 600);
      auto* tools = new QWebEnginePage(page()->profile(), devtools_);
      devtools_->setPage(tools);
      page()->setDevToolsPage(tools);
    }
    devtools_->show();
    devtools_->raise();
    devtools_->activateWindow();
    return {};
  }
  Result<> set_permission_state(int kind, const std::string& origin, PermissionState state) override {
    if (!page()) return gone();
    // Kinds Qt never asks for have no engine state; the stored decisions
    // of the browser still answer them.
    auto feature = feature_of(kind);
    if (!feature) return {};
    auto policy = state == PermissionState::Allow  ? QWebEnginePage::PermissionGrantedByUser
                  : state == PermissionState::Deny ? QWebEnginePage::PermissionDeniedByUser
                                                   : QWebEnginePage::PermissionUnknown;
    page()->setFeaturePermission(QUrl(qs(origin)), *feature, policy);
    return {};
  }
  // The engine has no call into the DevTools protocol from the program. The
  // one method the browser uses, the dark colour-scheme emulation, gets the
  // closest per-page means: a dark `color-scheme` on every document of the
  // page, which darkens the engine's own styles though it leaves the
  // `prefers-color-scheme` query as it is.
  void call_devtools_protocol(const std::string& method, const std::string& params_json,
                              std::function<void(Result<std::string>)> done) override {
    Result<std::string> answer = std::unexpected(Error("the engine cannot call " + method));
    if (page() && method == "Emulation.setEmulatedMedia" &&
        params_json.find("\"prefers-color-scheme\"") != std::string::npos &&
        params_json.find("\"dark\"") != std::string::npos) {
      if (!dark_) {
        QWebEngineScript script;
        script.setName(QStringLiteral("parvello-dark"));
        script.setSourceCode(QString::fromLatin1(kDarkScript));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(true);
        page()->scripts().insert(script);
        page()->runJavaScript(QString::fromLatin1(kDarkScript), QWebEngineScript::ApplicationWorld);
        dark_ = true;
      }
      answer = std::string("{}");
    }
    if (done && sink_) sink_->defer([done, answer] { done(answer); });
  }

  void nav_starting_id() { ++navigation_id_; }
  std::uint64_t navigation_id() const { return navigation_id_; }
  void ask_permission(const QUrl& origin, QWebEnginePage::Feature feature);
  void ask_file_access(QWebEngineFileSystemAccessRequest request);
  void closing() {
    if (devtools_) devtools_->close();
  }

 private:
  Result<> gone() const { return std::unexpected(Error("webview not found: " + label())); }
  Result<> act(QWebEnginePage::WebAction a) {
    if (!page()) return gone();
    page()->triggerAction(a);
    return {};
  }
  void ask(int kind, const std::string& uri, std::function<void(PermissionState)> apply);

  QtBackend& backend_;
  QPointer<QWebEngineView> view_;
  BackendSink* sink_;
  QPointer<QWebEngineView> devtools_;
  std::uint64_t navigation_id_ = 0;
  bool dark_ = false;
};

bool ContentPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
  if (!engine_) return false;
  if (!main_frame) return true;
  engine_->nav_starting_id();
  return engine_->raise_navigation_starting(ss(url.toString())) == NavigationDecision::Proceed;
}

void Interceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  QtEngine* engine = page_->engine();
  if (!engine) {
    info.block(true);
    return;
  }
  WebResourceRequest r;
  r.uri = ss(info.requestUrl().toString());
  r.method = ss(QString::fromLatin1(info.requestMethod()));
  r.resource_context = resource_context_of(info.resourceType());
  r.source_kinds = 1;  // the document
  // The engine cannot answer a request with a made-up response here: an
  // answered request is blocked, and the page sees it fail.
  if (engine->raise_web_resource_requested(r)) info.block(true);
}

void QtEngine::ask(int kind, const std::string& uri, std::function<void(PermissionState)> apply) {
  PermissionRequest request;
  request.kind = kind;
  request.uri = uri;
  request.saves_in_profile = false;
  request.make_deferral = [apply] { return std::make_shared<QtDeferral>(apply); };
  raise_permission_requested(request);
  if (!request.deferral) std::make_shared<QtDeferral>(apply)->complete(request.state);
}

void QtEngine::ask_permission(const QUrl& origin, QWebEnginePage::Feature feature) {
  auto kinds = kinds_of(feature);
  // A request for several kinds is granted only when every one is allowed.
  struct Joint {
    std::size_t left = 0;
    bool allowed = true;
  };
  auto joint = std::make_shared<Joint>();
  joint->left = kinds.size();
  QPointer<QWebEnginePage> page = this->page();
  for (int kind : kinds) {
    ask(kind, ss(origin.toString()), [page, origin, feature, joint](PermissionState s) {
      joint->allowed = joint->allowed && s == PermissionState::Allow;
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
  ask(8, ss(request.origin().toString()), [request](PermissionState s) mutable {
    if (s == PermissionState::Allow) request.accept();
    else request.reject();
  });
}

}  // namespace

class QtBackend final : public QObject, public Backend {
 public:
  QtBackend(std::vector<std::string> args, QtBackendOptions options);
  ~QtBackend() override;

  void attach(BackendSink& sink) override { sink_ = &sink; }
  Result<> create_window(const WindowConfig& config, const std::vector<std::string>& chrome_init_scripts) override;
  Result<> window_request(const std::string& label, const WindowRequest& request) override;
  Result<PhysicalSize> window_inner_size(const std::string& label) override;
  Result<double> window_scale_factor(const std::string& label) override;
  Result<bool> window_is_fullscreen(const std::string& label) override;
  Result<bool> window_is_maximized(const std::string& label) override;
  Result<PhysicalPosition> window_outer_position(const std::string& label) override;
  std::vector<Monitor> monitors() override;
  Result<EngineWebview*> create_content_webview(const std::string& window_label,
                                                const ContentWebviewConfig& config) override;
  Result<> webview_request(const std::string& label, const WebviewRequest& request) override;
  Result<> eval_script(const std::string& label, const std::string& script,
                       std::function<void(Result<std::string>)> done) override;
  EngineWebview* engine(const std::string& webview_label) override;
  void deliver_event(const std::string& webview_label, const std::string& event,
                     const std::string& payload_json) override;
  Result<> popup_menu(const std::string& window_label, const Menu& menu) override;
  void show_dialog(const DialogOptions& options,
                   std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
  Result<std::string> read_clipboard_text() override;
  Result<> write_clipboard_text(const std::string& text) override;
  Result<> open_url(const std::string& url) override;
  Result<> open_path(const std::filesystem::path& path) override;
  Result<> reveal_path(const std::filesystem::path& path) override;
  void wake() override;
  int run_loop(std::function<void()> pump) override;
  void quit(int exit_code) override;
  void release() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // From the pieces.
  void bridge_call(const std::string& label, QWebEnginePage* page, double call_id, const QString& command,
                   const QString& args, QPointer<BridgeObject> bridge);
  void window_resized(const std::string& label);
  void window_closing(const std::string& label);

 private:
  class Frame;
  struct Window {
    Frame* frame = nullptr;
    QWebEngineView* chrome = nullptr;
    BridgeObject* bridge = nullptr;
    double scale = 1;
  };
  struct Content {
    std::string window;
    QWebEngineView* view = nullptr;
    std::unique_ptr<QtEngine> engine;
    std::optional<Bounds> clip;
    double clip_radius = 0;
  };
  QWebEngineProfile* profile_for(const ContentWebviewConfig* config);
  QWebEngineProfile* make_profile(QWebEngineProfile* profile);
  void on_download(QWebEngineDownloadRequest* download);
  QWebEngineView* view_of(const std::string& label);
  Result<> run_script(const std::string& label, QWebEnginePage* page, const std::string& script,
                      std::function<void(Result<std::string>)> done);
  Result<Frame*> frame(const std::string& label);
  void fail_scripts(const std::string& label);
  void retire(const std::string& label, Content& c);
  void update_mask(Window& w);
  void apply_clip(Content& c);

  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  QtBackendOptions options_;
  std::string app_origin_;
  std::unique_ptr<QApplication> app_;
  BackendSink* sink_ = nullptr;
  std::function<void()> pump_;
  SchemeHandler* scheme_handler_ = nullptr;
  QWebEngineProfile* persistent_ = nullptr;
  QWebEngineProfile* private_ = nullptr;
  std::map<std::filesystem::path, QWebEngineProfile*> stores_;
  std::map<std::string, Window> windows_;
  std::map<std::string, Content> contents_;
  std::uint64_t next_script_ = 1;
  std::map<std::string, std::map<std::uint64_t, std::function<void(Result<std::string>)>>> scripts_;
  // What open dialogs and running downloads would still call back.
  std::vector<std::weak_ptr<std::function<void(std::optional<std::vector<std::filesystem::path>>)>>> dialogs_;
  std::vector<std::weak_ptr<QtDownload>> downloads_;
};

// A window with the chrome page over all of it: frameless with rounded
// corners unless the configuration asks for the system's frame.
class QtBackend::Frame final : public QWidget {
 public:
  Frame(QtBackend& backend, std::string label, bool decorated)
      : QWidget(nullptr, decorated ? Qt::WindowFlags(Qt::Window) : Qt::Window | Qt::FramelessWindowHint),
        backend_(backend),
        label_(std::move(label)),
        decorated_(decorated) {}

  bool decorated() const { return decorated_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    backend_.window_resized(label_);
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) backend_.window_resized(label_);
  }
  void closeEvent(QCloseEvent* e) override {
    // The system asked (a frameless window has no close button of its own;
    // a decorated one's goes here too): the window goes the same way as when
    // the interface closes it.
    e->ignore();
    std::string label = label_;
    QMetaObject::invokeMethod(&backend_, [b = &backend_, label] { b->window_closing(label); }, Qt::QueuedConnection);
  }

 private:
  QtBackend& backend_;
  std::string label_;
  bool decorated_;
};

void BridgeObject::invoke(double call_id, const QString& command, const QString& args_json) {
  backend_.bridge_call(label_, page_, call_id, command, args_json, QPointer<BridgeObject>(this));
}

QtBackend::QtBackend(std::vector<std::string> args, QtBackendOptions options)
    : args_(std::move(args)), options_(std::move(options)) {
  app_origin_ = options_.scheme + "://" + options_.host;
  // Qt keeps pointers into the argument list for the life of the application.
  for (auto& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  argc_ = static_cast<int>(args_.size());

  QWebEngineUrlScheme scheme(QByteArray::fromStdString(options_.scheme));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(scheme);

  std::string flags;
  if (const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = existing;
  for (const auto& s : engine_switches(::geteuid() == 0)) flags += (flags.empty() ? "" : " ") + s;
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);

  QCoreApplication::setOrganizationName(QStringLiteral("com.tabrinhold"));
  QCoreApplication::setApplicationName(QStringLiteral("parvello"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine prints its whole set-up at start otherwise.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
  app_->setQuitOnLastWindowClosed(false);
  app_->installEventFilter(this);

  scheme_handler_ = new SchemeHandler(options_.assets, this);
  persistent_ = make_profile(new QWebEngineProfile(QStringLiteral("parvello"), this));
  auto store = options_.data_dir / "engine";
  persistent_->setPersistentStoragePath(QString::fromStdString(store.string()));
  persistent_->setCachePath(QString::fromStdString((store / "cache").string()));
  private_ = make_profile(new QWebEngineProfile(this));
}

QtBackend::~QtBackend() {
  release();
  for (auto& [label, w] : windows_) delete w.frame;
  windows_.clear();
  // Windows and webviews closed earlier wait for the loop to delete them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Pages go before their profiles, and the profiles before the application.
  delete private_;
  for (auto& [path, p] : stores_) delete p;
  delete persistent_;
  delete scheme_handler_;
  app_.reset();
}

QWebEngineProfile* QtBackend::make_profile(QWebEngineProfile* profile) {
  profile->installUrlSchemeHandler(QByteArray::fromStdString(options_.scheme), scheme_handler_);
  profile->setSpellCheckEnabled(false);
  connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) { on_download(d); });
  return profile;
}

QWebEngineProfile* QtBackend::profile_for(const ContentWebviewConfig* config) {
  if (!config) return persistent_;
  if (config->incognito) return private_;
  if (!config->data_directory || config->data_directory->empty()) return persistent_;
  auto& p = stores_[*config->data_directory];
  if (!p) {
    p = make_profile(new QWebEngineProfile(QStringLiteral("parvello-") + QString::number(stores_.size()), this));
    p->setPersistentStoragePath(QString::fromStdString(config->data_directory->string()));
    p->setCachePath(QString::fromStdString((*config->data_directory / "cache").string()));
  }
  return p;
}

void QtBackend::wake() {
  QMetaObject::invokeMethod(this, [this] { if (pump_) pump_(); }, Qt::QueuedConnection);
}

int QtBackend::run_loop(std::function<void()> pump) {
  pump_ = std::move(pump);
  pump_();
  return app_->exec();
}

void QtBackend::quit(int exit_code) { app_->exit(exit_code); }

void QtBackend::release() {
  scripts_.clear();
  for (auto& [label, c] : contents_) retire(label, c);
  contents_.clear();
  for (auto& d : dialogs_) {
    if (auto once = d.lock()) *once = nullptr;
  }
  dialogs_.clear();
  for (auto& d : downloads_) {
    if (auto op = d.lock()) op->drop_handlers();
  }
  downloads_.clear();
  pump_ = nullptr;
}

// The chrome never gets the engine's own accelerators or wheel zoom: those
// keys act through the interface only.
bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
  auto t = event->type();
  if (t != QEvent::ShortcutOverride && t != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  bool in_chrome = false;
  for (auto& [label, w] : windows_) {
    if (w.chrome && (widget == w.chrome || w.chrome->isAncestorOf(widget))) in_chrome = true;
  }
  if (!in_chrome) return false;
  if (t == QEvent::Wheel) return static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier;
  // Accepting the override hands the key to the page as a plain key press.
  event->accept();
  return false;
}

Result<> QtBackend::create_window(const WindowConfig& config, const std::vector<std::string>& chrome_init_scripts) {
  if (windows_.contains(config.label)) return std::unexpected("window exists: " + config.label);
  Window w;
  w.frame = new Frame(*this, config.label, config.decorations);
  w.frame->setWindowTitle(qs(config.title));
  if (!config.decorations) w.frame->setAttribute(Qt::WA_TranslucentBackground);
  if (config.min_size) {
    w.frame->setMinimumSize(static_cast<int>(config.min_size->width), static_cast<int>(config.min_size->height));
  }
  w.frame->resize(static_cast<int>(config.size.width), static_cast<int>(config.size.height));
  if (!config.resizable) w.frame->setFixedSize(w.frame->size());

  w.chrome = new QWebEngineView(w.frame);
  w.chrome->setContextMenuPolicy(Qt::PreventContextMenu);
  auto* page = new ChromePage(persistent_, w.chrome, app_origin_);
  page->setBackgroundColor(Qt::transparent);
  w.chrome->setPage(page);
  int i = 0;
  for (const auto& source : chrome_init_scripts) {
    QWebEngineScript s;
    s.setName(QStringLiteral("parvello-chrome-%1").arg(i++));
    s.setSourceCode(qs(source));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    page->scripts().insert(s);
  }
  w.bridge = new BridgeObject(*this, config.label, page);
  w.bridge->setParent(page);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("parvello"), w.bridge);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  std::string label = config.label;
  connect(page, &QWebEnginePage::urlChanged, this, [this, label](const QUrl& url) {
    if (sink_) sink_->webview_url_changed(label, ss(url.toString()));
  });
  std::string path = config.url;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  w.chrome->setGeometry(w.frame->rect());
  w.chrome->load(QUrl(qs(app_origin_ + path)));
  w.frame->winId();  // makes the native window, so its screen can be watched
  w.scale = w.frame->devicePixelRatioF();
  if (QWindow* handle = w.frame->windowHandle()) {
    connect(handle, &QWindow::screenChanged, this, [this, label] {
      auto it = windows_.find(label);
      if (it == windows_.end() || !sink_) return;
      double scale = it->second.frame->devicePixelRatioF();
      if (scale == it->second.scale) return;
      it->second.scale = scale;
      WindowEvent e;
      e.kind = WindowEvent::Kind::ScaleFactorChanged;
      e.scale_factor = scale;
      sink_->window_event(label, e);
    });
  }
  auto& stored = windows_[config.label] = w;
  update_mask(stored);
  if (config.visible) {
    if (config.fullscreen) stored.frame->showFullScreen();
    else stored.frame->show();
    if (config.focused) stored.frame->activateWindow();
  }
  return {};
}

void QtBackend::update_mask(Window& w) {
  w.chrome->setGeometry(w.frame->rect());
  // The system draws a decorated window's frame and corners.
  if (w.frame->decorated()) return;
  bool square = w.frame->isMaximized() || w.frame->isFullScreen();
  w.frame->setMask(rounded_region(w.frame->rect(), square ? 0 : kCornerRadius));
}

void QtBackend::window_resized(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  update_mask(it->second);
  if (!sink_) return;
  auto size = window_inner_size(label);
  if (!size) return;
  WindowEvent e;
  e.kind = WindowEvent::Kind::Resized;
  e.size = *size;
  sink_->window_event(label, e);
}

void QtBackend::window_closing(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  if (sink_) {
    WindowEvent requested;
    requested.kind = WindowEvent::Kind::CloseRequested;
    sink_->window_event(label, requested);
  }
  it = windows_.find(label);
  if (it == windows_.end()) return;
  for (auto c = contents_.begin(); c != contents_.end();) {
    if (c->second.window != label) {
      ++c;
      continue;
    }
    retire(c->first, c->second);
    c = contents_.erase(c);
  }
  fail_scripts(label);
  Frame* frame = it->second.frame;
  windows_.erase(it);
  frame->hide();
  frame->deleteLater();
  if (sink_) {
    WindowEvent destroyed;
    destroyed.kind = WindowEvent::Kind::Destroyed;
    sink_->window_event(label, destroyed);
  }
}

Result<QtBackend::Frame*> QtBackend::frame(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("window not found: " + label);
  return it->second.frame;
}

Result<> QtBackend::window_request(const std::string& label, const WindowRequest& request) {
  auto found = frame(label);
  if (!found) return std::unexpected(found.error());
  Frame* f = *found;
  using K = WindowRequest::Kind;
  switch (request.kind) {
    case K::Show: f->show(); break;
    case K::Hide: f->hide(); break;
    case K::Focus:
      f->raise();
      f->activateWindow();
      break;
    case K::Unminimize:
      if (f->isMinimized()) f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
      break;
    case K::SetFullscreen:
      if (request.flag) f->showFullScreen();
      else if (f->isFullScreen()) f->showNormal();
      break;
    case K::SetSize: f->resize(static_cast<int>(request.size.width), static_cast<int>(request.size.height)); break;
    case K::Close: window_closing(label); break;
    case K::StartDragging:
      if (QWindow* h = f->windowHandle()) h->startSystemMove();
      break;
    case K::Minimize: f->showMinimized(); break;
    case K::ToggleMaximize:
      if (f->isMaximized()) f->showNormal();
      else f->showMaximized();
      break;
    case K::Maximize: f->showMaximized(); break;
    case K::SetPosition: {
      double dpr = f->devicePixelRatioF();
      f->move(static_cast<int>(std::lround(request.position.x / dpr)),
              static_cast<int>(std::lround(request.position.y / dpr)));
      break;
    }
  }
  return {};
}

Result<PhysicalSize> QtBackend::window_inner_size(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  double dpr = (*f)->devicePixelRatioF();
  auto s = (*f)->size();
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(s.width() * dpr)),
                      static_cast<std::uint32_t>(std::lround(s.height() * dpr))};
}

Result<double> QtBackend::window_scale_factor(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  return (*f)->devicePixelRatioF();
}

Result<bool> QtBackend::window_is_fullscreen(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  return (*f)->isFullScreen();
}

Result<bool> QtBackend::window_is_maximized(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  return (*f)->isMaximized();
}

Result<PhysicalPosition> QtBackend::window_outer_position(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  double dpr = (*f)->devicePixelRatioF();
  auto p = (*f)->frameGeometry().topLeft();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(p.x() * dpr)),
                          static_cast<std::int32_t>(std::lround(p.y() * dpr))};
}

std::vector<Monitor> QtBackend::monitors() {
  std::vector<Monitor> out;
  for (QScreen* s : QGuiApplication::screens()) {
    double dpr = s->devicePixelRatio();
    auto g = s->geometry();
    out.push_back(Monitor{{static_cast<std::int32_t>(std::lround(g.x() * dpr)),
                           static_cast<std::int32_t>(std::lround(g.y() * dpr))},
                          {static_cast<std::uint32_t>(std::lround(g.width() * dpr)),
                           static_cast<std::uint32_t>(std::lround(g.height() * dpr))},
                          dpr});
  }
  return out;
}

Result<EngineWebview*> QtBackend::create_content_webview(const std::string& window_label,
                                                         const ContentWebviewConfig& config) {
  auto w = windows_.find(window_label);
  if (w == windows_.end()) return std::unexpected("window not found: " + window_label);
  if (contents_.contains(config.label) || windows_.contains(config.label)) {
    return std::unexpected("webview exists: " + config.label);
  }
  QWebEngineProfile* profile = profile_for(&config);
  if (!config.user_agent.empty()) profile->setHttpUserAgent(qs(config.user_agent));
  auto* view = new QWebEngineView(w->second.frame);
  auto engine = std::make_unique<QtEngine>(*this, config.label, view, sink_);
  auto* page = new ContentPage(profile, view, engine.get());
  view->setPage(page);
  page->setUrlRequestInterceptor(new Interceptor(page));
  int i = 0;
  for (const auto& source : config.init_scripts) {
    QWebEngineScript s;
    s.setName(QStringLiteral("parvello-page-%1").arg(i++));
    s.setSourceCode(qs(source));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    page->scripts().insert(s);
  }
  QtEngine* e = engine.get();
  std::string label = config.label;
  connect(page, &QWebEnginePage::urlChanged, this, [this, label](const QUrl& url) {
    if (sink_) sink_->webview_url_changed(label, ss(url.toString()));
  });
  connect(page, &QWebEnginePage::titleChanged, this, [e](const QString& t) { e->raise_title_changed(ss(t)); });
  connect(page, &QWebEnginePage::iconUrlChanged, this,
          [e](const QUrl& u) { e->raise_favicon_changed(ss(u.toString())); });
  connect(page, &QWebEnginePage::recentlyAudibleChanged, this,
          [e, page](bool audible) { e->raise_audio_changed(audible, page->isAudioMuted()); });
  connect(page, &QWebEnginePage::loadingChanged, this, [e](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    NavigationCompleted done;
    done.url = ss(info.url().toString());
    done.navigation_id = e->navigation_id();
    done.success = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) done.web_error_status = 14;
    else if (!done.success) {
      bool http = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
      done.web_error_status = http ? 0 : web_error_status_of(info.errorCode());
    }
    e->raise_navigation_completed(done);
  });
  connect(page, &QWebEnginePage::loadFinished, this,
          [e, page](bool) { e->raise_page_load(PageLoadPhase::Finished, ss(page->url().toString())); });
  connect(page, &QWebEnginePage::newWindowRequested, this, [e](QWebEngineNewWindowRequest& r) {
    std::optional<LogicalSize> size;
    if (r.requestedGeometry().isValid()) {
      size = LogicalSize{static_cast<double>(r.requestedGeometry().width()),
                         static_cast<double>(r.requestedGeometry().height())};
    }
    // Left unopened, the request is denied; the browser opens what it wants as a tab.
    e->raise_new_window(ss(r.requestedUrl().toString()), size);
  });
  connect(page, &QWebEnginePage::featurePermissionRequested, this,
          [e](const QUrl& origin, QWebEnginePage::Feature f) { e->ask_permission(origin, f); });
  connect(page, &QWebEnginePage::fileSystemAccessRequested, this,
          [e](QWebEngineFileSystemAccessRequest r) { e->ask_file_access(std::move(r)); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [e, view](const QPoint& pos) {
    QWebEngineContextMenuRequest* r = view->lastContextMenuRequest();
    if (!r) return;
    ContextMenuRequest req;
    req.position = LogicalPosition{static_cast<double>(pos.x()), static_cast<double>(pos.y())};
    req.page_url = ss(view->url().toString());
    req.link_url = ss(r->linkUrl().toString());
    req.source_url = ss(r->mediaUrl().toString());
    req.selection = ss(r->selectedText());
    req.editable = r->isContentEditable();
    e->raise_context_menu_requested(req);
    if (req.handled) return;
    QMenu* menu = view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(pos));
  });

  Content c;
  c.window = window_label;
  c.view = view;
  c.engine = std::move(engine);
  auto& stored = contents_[config.label] = std::move(c);
  view->setGeometry(static_cast<int>(config.bounds.x), static_cast<int>(config.bounds.y),
                    static_cast<int>(config.bounds.width), static_cast<int>(config.bounds.height));
  view->show();
  view->raise();
  if (!config.url.empty()) view->load(QUrl(qs(config.url)));
  return stored.engine.get();
}

QWebEngineView* QtBackend::view_of(const std::string& label) {
  if (auto c = contents_.find(label); c != contents_.end()) return c->second.view;
  if (auto w = windows_.find(label); w != windows_.end()) return w->second.chrome;
  return nullptr;
}

void QtBackend::apply_clip(Content& c) {
  if (!c.clip) {
    c.view->clearMask();
    return;
  }
  // The clip comes in physical pixels; a widget's mask is in logical ones.
  const double scale = c.view->devicePixelRatioF() > 0 ? c.view->devicePixelRatioF() : 1.0;
  QRect r(static_cast<int>(c.clip->x / scale), static_cast<int>(c.clip->y / scale),
          static_cast<int>(c.clip->width / scale), static_cast<int>(c.clip->height / scale));
  c.view->setMask(rounded_region(r, c.clip_radius / scale));
}

Result<> QtBackend::webview_request(const std::string& label, const WebviewRequest& request) {
  QWebEngineView* view = view_of(label);
  if (!view) return std::unexpected("webview not found: " + label);
  auto content = contents_.find(label);
  using K = WebviewRequest::Kind;
  switch (request.kind) {
    case K::Show:
      view->show();
      if (content != contents_.end()) view->raise();
      break;
    case K::Hide: view->hide(); break;
    case K::Focus: view->setFocus(Qt::OtherFocusReason); break;
    case K::Close:
      if (content == contents_.end()) {
        WindowRequest close;
        close.kind = WindowRequest::Kind::Close;
        return window_request(label, close);
      }
      retire(label, content->second);
      view->hide();
      view->deleteLater();
      contents_.erase(content);
      break;
    case K::SetPosition: view->move(static_cast<int>(request.position.x), static_cast<int>(request.position.y)); break;
    case K::SetSize:
      view->resize(static_cast<int>(request.size.width), static_cast<int>(request.size.height));
      break;
    case K::Navigate: {
      QUrl url(qs(request.url));
      if (content == contents_.end() && origin_of(request.url) != app_origin_) {
        url = QUrl(qs(app_origin_ + (request.url.starts_with('/') ? "" : "/") + request.url));
      }
      view->load(url);
      break;
    }
    case K::SetZoom: view->setZoomFactor(request.zoom); break;
    case K::SetClip:
      if (content == contents_.end()) return std::unexpected(Error("only content webviews are clipped"));
      content->second.clip = request.clip;
      content->second.clip_radius = request.clip_radius;
      apply_clip(content->second);
      break;
  }
  return {};
}

Result<> QtBackend::run_script(const std::string& label, QWebEnginePage* page, const std::string& script,
                               std::function<void(Result<std::string>)> done) {
  if (!done) {
    page->runJavaScript(qs(script));
    return {};
  }
  std::uint64_t id = next_script_++;
  scripts_[label][id] = std::move(done);
  page->runJavaScript(json_result_wrapper(script), [this, label, id](const QVariant& v) {
    auto views = scripts_.find(label);
    if (views == scripts_.end()) return;
    auto it = views->second.find(id);
    if (it == views->second.end()) return;
    auto fn = std::move(it->second);
    views->second.erase(it);
    fn(script_result(v));
  });
  return {};
}

// The engine goes at once; the page may live on until Qt deletes it, so it
// loses every way back to the engine first.
void QtBackend::retire(const std::string& label, Content& c) {
  fail_scripts(label);
  if (auto* page = static_cast<ContentPage*>(c.view->page())) {
    page->detach();
    page->disconnect(this);
  }
  c.view->disconnect(this);
  c.engine->closing();
  c.engine.reset();
}

void QtBackend::fail_scripts(const std::string& label) {
  auto it = scripts_.find(label);
  if (it == scripts_.end()) return;
  auto waiting = std::move(it->second);
  scripts_.erase(it);
  for (auto& [id, fn] : waiting) fn(std::unexpected(Error("webview closed: " + label)));
}

Result<> QtBackend::eval_script(const std::string& label, const std::string& script,
                                std::function<void(Result<std::string>)> done) {
  QWebEngineView* view = view_of(label);
  if (!view) return std::unexpected("webview not found: " + label);
  return run_script(label, view->page(), script, std::move(done));
}

EngineWebview* QtBackend::engine(const std::string& webview_label) {
  auto it = contents_.find(webview_label);
  return it == contents_.end() ? nullptr : it->second.engine.get();
}

void QtBackend::deliver_event(const std::string& webview_label, const std::string& event,
                              const std::string& payload_json) {
  // Events reach chrome pages only; a content page has no bridge.
  auto it = windows_.find(webview_label);
  if (it == windows_.end()) return;
  emit it->second.bridge->event(qs(event), qs(payload_json));
}

void QtBackend::bridge_call(const std::string& label, QWebEnginePage* page, double call_id, const QString& command,
                            const QString& args, QPointer<BridgeObject> bridge) {
  if (!sink_ || !page) return;
  // The origin comes from the engine: the chrome page can only ever show
  // the application origin, and the caller's word is never taken.
  std::string origin = origin_of(ss(page->url().toString()));
  sink_->page_call(label, origin, ss(command), ss(args), [bridge, call_id](bool ok, std::string payload) {
    if (!bridge) return;
    // A failure is a plain text, sent as a JSON string.
    if (!ok) payload = json::write(json::Value(std::move(payload)));
    emit bridge->answered(call_id, ok, qs(payload));
  });
}

namespace {
void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, BackendSink* sink) {
  for (const auto& item : items) {
    if (item.id.empty() && item.submenu.empty()) {
      menu->addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      QMenu* sub = menu->addMenu(qs(item.text));
      sub->setEnabled(item.enabled);
      fill_menu(sub, item.submenu, sink);
      continue;
    }
    QAction* a = menu->addAction(qs(item.text));
    a->setEnabled(item.enabled);
    if (item.checked) {
      a->setCheckable(true);
      a->setChecked(*item.checked);
    }
    std::string id = item.id;
    QObject::connect(a, &QAction::triggered, [sink, id] {
      if (sink) sink->menu_event(id);
    });
  }
}
}  // namespace

Result<> QtBackend::popup_menu(const std::string& window_label, const Menu& menu) {
  auto f = frame(window_label);
  if (!f) return std::unexpected(f.error());
  auto* m = new QMenu(*f);
  m->setAttribute(Qt::WA_DeleteOnClose);
  fill_menu(m, menu.items, sink_);
  m->popup(QCursor::pos());
  return {};
}

void QtBackend::show_dialog(const DialogOptions& options,
                            std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
  QWidget* parent = nullptr;
  if (options.parent_window) {
    if (auto it = windows_.find(*options.parent_window); it != windows_.end()) parent = it->second.frame;
  }
  auto* dialog = new QFileDialog(parent, qs(options.title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  using K = DialogOptions::Kind;
  if (options.kind == K::OpenFolder) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else if (options.kind == K::SaveFile) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  if (options.directory) dialog->setDirectory(qs(options.directory->string()));
  if (!options.file_name.empty()) dialog->selectFile(qs(options.file_name));
  QStringList filters;
  for (const auto& [name, extensions] : options.filters) {
    QStringList patterns;
    for (const auto& e : extensions) patterns << QStringLiteral("*.") + qs(e);
    filters << qs(name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  auto once = std::make_shared<decltype(done)>(std::move(done));
  std::erase_if(dialogs_, [](const auto& d) { return d.expired(); });
  dialogs_.push_back(once);
  connect(dialog, &QDialog::finished, this, [dialog, once](int result) {
    if (!*once) return;
    auto fn = std::move(*once);
    *once = nullptr;
    if (result != QDialog::Accepted) return fn(std::nullopt);
    std::vector<std::filesystem::path> paths;
    for (const auto& f : dialog->selectedFiles()) paths.emplace_back(ss(f));
    fn(std::move(paths));
  });
  dialog->open();
}

Result<std::string> QtBackend::read_clipboard_text() { return ss(QGuiApplication::clipboard()->text()); }

Result<> QtBackend::write_clipboard_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(qs(text));
  return {};
}

Result<> QtBackend::open_url(const std::string& url) {
  auto argv = open_command(url);
  if (!argv) return std::unexpected(argv.error());
  return spawn_detached(*argv);
}

Result<> QtBackend::open_path(const std::filesystem::path& path) { return open_url(path.string()); }

Result<> QtBackend::reveal_path(const std::filesystem::path& path) { return spawn_detached(reveal_command(path)); }

void QtBackend::on_download(QWebEngineDownloadRequest* d) {
  auto* page = dynamic_cast<ContentPage*>(d->page());
  if (!page || !page->engine()) {
    d->cancel();
    return;
  }
  QtEngine& engine = *page->engine();
  DownloadEvent requested;
  requested.kind = DownloadEvent::Kind::Requested;
  requested.url = ss(d->url().toString());
  requested.destination = std::filesystem::path(ss(d->downloadDirectory())) / ss(d->downloadFileName());
  if (!engine.raise_download(requested)) {
    d->cancel();
    return;
  }
  if (requested.destination) {
    d->setDownloadDirectory(qs(requested.destination->parent_path().string()));
    d->setDownloadFileName(qs(requested.destination->filename().string()));
  }
  d->accept();
  auto op = std::make_shared<QtDownload>(d);
  std::erase_if(downloads_, [](const auto& d) { return d.expired(); });
  downloads_.push_back(op);
  std::string label = engine.label();
  auto report = [this, op, label, d] {
    op->changed();
    auto s = op->state();
    if (s == DownloadOperation::State::InProgress) return;
    auto it = contents_.find(label);
    if (it == contents_.end()) return;
    DownloadEvent finished;
    finished.kind = DownloadEvent::Kind::Finished;
    finished.url = op->uri();
    finished.destination = std::filesystem::path(ss(d->downloadDirectory())) / ss(d->downloadFileName());
    finished.success = s == DownloadOperation::State::Completed;
    it->second.engine->raise_download(finished);
  };
  connect(d, &QWebEngineDownloadRequest::stateChanged, this, report);
  connect(d, &QWebEngineDownloadRequest::isPausedChanged, this, [op] { op->changed(); });
  engine.raise_download_starting(op);
}

Result<std::unique_ptr<Backend>> make_qt_backend(std::vector<std::string> args, QtBackendOptions options) {
  if (args.empty()) args.emplace_back("parvello");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool needs_display = !platform || std::string_view(platform).starts_with("xcb");
  if (needs_display && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    return std::unexpected(Error("no display to open windows on (DISPLAY is not set)"));
  }
  if (!options.assets) return std::unexpected(Error("no interface files to serve"));
  return std::unique_ptr<Backend>(std::make_unique<QtBackend>(std::move(args), std::move(options)));
}

}  // namespace parvello::host::qt

#include "qt_backend.moc"

#if defined(__SANITIZE_ADDRESS__)
// The engine's Chromium is built without the sanitizer and frees with sizes
// the sanitizer cannot match to its allocations; that check would stop every
// sanitized program that shows a page. Everything else stays checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// What the engine and the font library keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif
