// The desktop backend on Qt WebEngine: windows, their chrome pages and the
// content webviews placed over them. Everything here runs on the main
// thread except `wake`, which hops onto it.
#include "platform/host/qt/qt_backend.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "platform/host/qt/bridge_object.h"
#include "platform/host/qt/chrome_bridge.h"
#include "platform/host/qt/chrome_page.h"
#include "platform/host/qt/content_view.h"
#include "platform/host/qt/file_dialog.h"
#include "platform/host/qt/frame_edges.h"
#include "platform/host/qt/graphics_mode.h"
#include "platform/host/qt/native_menu.h"
#include "platform/host/qt/qt_download.h"
#include "platform/host/qt/qt_downloads.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_profiles.h"
#include "platform/host/qt/qt_scripts.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/window_frame.h"
#include "platform/host/qt/window_keys.h"
#include "platform/host/qt/window_placement.h"
#include "platform/host/system_opener.h"

namespace parvello::host::qt {

namespace {

class QtBackend final : public QObject, public Backend, public ContentView::Owner {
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
  std::string engine_version() override { return qWebEngineChromiumVersion(); }
  void wake() override;
  int run_loop(std::function<void()> pump) override;
  void quit(int exit_code) override;
  void release() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // From the pieces.
  void window_resized(const std::string& label);
  void window_closing(const std::string& label);
  void content_url_changed(const std::string& label, const std::string& url) override;
  void content_menu_opening(const ContentView& webview,
                            std::optional<QWebEngineContextMenuRequest::EditFlags> edit) override;

 private:
  using Frame = WindowFrame;
  struct Window {
    Frame* frame = nullptr;
    QWebEngineView* chrome = nullptr;
    BridgeObject* bridge = nullptr;
    double scale = 1;
  };
  void download_requested(QWebEngineDownloadRequest* d);
  QWebEngineView* view_of(const std::string& label);
  Result<> run_script(const std::string& label, QWebEnginePage* page, const std::string& script,
                      std::function<void(Result<std::string>)> done);
  Result<Frame*> frame(const std::string& label);
  void fail_scripts(const std::string& label);
  void retire(const std::string& label, ContentView& c);
  void keyboard_to_chrome(const ContentView& c);
  void update_mask(Window& w);

  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  QtBackendOptions options_;
  std::string app_origin_;
  std::unique_ptr<QApplication> app_;
  BackendSink* sink_ = nullptr;
  std::function<void()> pump_;
  std::unique_ptr<QtProfiles> profiles_;
  std::map<std::string, Window> windows_;
  std::map<std::string, std::unique_ptr<ContentView>> contents_;
  std::uint64_t next_script_ = 1;
  std::map<std::string, std::map<std::uint64_t, std::function<void(Result<std::string>)>>> scripts_;
  // What open dialogs and running downloads would still call back.
  std::vector<std::weak_ptr<std::function<void(std::optional<std::vector<std::filesystem::path>>)>>> dialogs_;
  std::vector<std::weak_ptr<QtDownload>> downloads_;
  // The engine's last context-menu request in a text field, until the
  // browser's menu for it is shown.
  struct EditMenu {
    std::string window;
    QPointer<QWebEngineView> view;
    QWebEngineContextMenuRequest::EditFlags flags;
  };
  std::optional<EditMenu> edit_menu_;
};

// "com.example.app" is the organisation "com.example" and the application "app".
std::pair<std::string, std::string> organisation_and_name(const std::string& identifier) {
  auto dot = identifier.rfind('.');
  if (dot == std::string::npos) return {std::string(), identifier};
  return {identifier.substr(0, dot), identifier.substr(dot + 1)};
}

}  // namespace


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

  const auto [organisation, name] = organisation_and_name(options_.identifier);
  QCoreApplication::setOrganizationName(qs(organisation));
  QCoreApplication::setApplicationName(qs(name));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine prints its whole set-up at start otherwise.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  GraphicsModeChoice graphics;
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
  graphics.application_created();
  app_->setQuitOnLastWindowClosed(false);
  // Every window shows the application's icon (the window list, the task bar).
  if (options_.window_icon_rgba.size() == std::size_t{kWindowIconSide} * kWindowIconSide * 4) {
    const QImage icon(options_.window_icon_rgba.data(), kWindowIconSide, kWindowIconSide, QImage::Format_RGBA8888);
    app_->setWindowIcon(QIcon(QPixmap::fromImage(icon.copy())));
  }
  app_->installEventFilter(this);
  app_->installEventFilter(new WindowKeys(
      [this](const QWidget* top) -> QWebEngineView* {
        for (const auto& [label, w] : windows_) {
          if (w.frame == top) return w.chrome;
        }
        return nullptr;
      },
      this));

  profiles_ = std::make_unique<QtProfiles>(this, options_.scheme, options_.assets, qs(name), options_.data_dir,
                                           [this](QWebEngineDownloadRequest* d) { download_requested(d); });
}

QtBackend::~QtBackend() {
  release();
  for (auto& [label, w] : windows_) delete w.frame;
  windows_.clear();
  // Windows and webviews closed earlier wait for the loop to delete them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Pages go before their profiles, and the profiles before the application.
  profiles_.reset();
  app_.reset();
}

void QtBackend::download_requested(QWebEngineDownloadRequest* d) {
  auto op = start_download(d, this, [this](const std::string& label) -> QtEngine* {
    auto it = contents_.find(label);
    return it == contents_.end() ? nullptr : it->second->engine();
  });
  if (!op) return;
  std::erase_if(downloads_, [](const auto& w) { return w.expired(); });
  downloads_.push_back(op);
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
  for (auto& [label, c] : contents_) retire(label, *c);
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
  QWidget* widget = known_widget(watched);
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
  std::string label = config.label;
  w.frame = new Frame({[this, label] { window_resized(label); }, [this, label] { window_closing(label); }},
                      config.decorations);
  w.frame->setWindowTitle(qs(config.title));
  if (!config.decorations) w.frame->setAttribute(Qt::WA_TranslucentBackground);
  if (config.min_size) {
    w.frame->setMinimumSize(static_cast<int>(config.min_size->width), static_cast<int>(config.min_size->height));
  }
  w.frame->resize(static_cast<int>(config.size.width), static_cast<int>(config.size.height));
  if (!config.resizable) w.frame->setFixedSize(w.frame->size());
  std::vector<QPoint> shown;
  for (const auto& [other, o] : windows_) {
    if (o.frame->isVisible()) shown.push_back(o.frame->pos());
  }
  place_new_window(*w.frame, config.resizable, shown, windows_.size());

  w.chrome = new QWebEngineView(w.frame);
  w.chrome->setContextMenuPolicy(Qt::PreventContextMenu);
  auto* page = new ChromePage(profiles_->persistent(), w.chrome, app_origin_);
  page->setBackgroundColor(Qt::transparent);
  // The interface is served from a local scheme; the favicons of the tabs
  // and the account picture it draws are on the web.
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  // Qt 6.4 refuses the interface's clipboard writes (Page Source's Copy,
  // from a click) unless the page may use the clipboard. Only the chrome page
  // gets it, and not the paste switch; web pages keep their per-site setting.
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  w.chrome->setPage(page);
  insert_document_script(page, QStringLiteral("parvello-chrome-focus"), ChromePage::take_focus_script());
  insert_init_scripts(page, QStringLiteral("parvello-chrome"), chrome_init_scripts);
  QPointer<QWebEnginePage> bridge_page = page;
  w.bridge = install_bridge(page, config.label, [this, label, bridge_page](double call_id, const QString& command,
                                                                          const QString& args,
                                                                          QPointer<BridgeObject> bridge) {
    forward_bridge_call(sink_, label, bridge_page, call_id, command, args, std::move(bridge));
  });
  connect(page, &QWebEnginePage::urlChanged, this, [this, label](const QUrl& url) {
    if (sink_) sink_->webview_url_changed(label, ss(url.toString()));
  });
  std::string path = config.url;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  w.chrome->setGeometry(w.frame->rect());
  w.chrome->load(QUrl(qs(app_origin_ + path)));
  w.frame->winId();  // makes the native window, so its screen can be watched
  if (!config.decorations) new FrameEdges(w.frame);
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
  w.frame->update_mask();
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
    if (c->second->window() != label) {
      ++c;
      continue;
    }
    retire(c->first, *c->second);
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
  if (request.kind == WindowRequest::Kind::Close) window_closing(label);
  else (*found)->apply(request);
  return {};
}

Result<PhysicalSize> QtBackend::window_inner_size(const std::string& label) {
  auto f = frame(label);
  if (!f) return std::unexpected(f.error());
  return (*f)->inner_size();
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
  return (*f)->outer_position();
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
  QWebEngineProfile* profile = profiles_->for_content(&config);
  if (!config.user_agent.empty()) profile->setHttpUserAgent(qs(config.user_agent));
  auto content = std::make_unique<ContentView>(window_label, config, w->second.frame, profile, sink_, *this);
  QWebEngineView* view = content->view();
  QtEngine* engine = content->engine();
  contents_[config.label] = std::move(content);
  view->show();
  view->raise();
  if (!config.url.empty()) view->load(QUrl(qs(config.url)));
  return engine;
}

void QtBackend::content_url_changed(const std::string& label, const std::string& url) {
  if (sink_) sink_->webview_url_changed(label, url);
}

void QtBackend::content_menu_opening(const ContentView& webview,
                                     std::optional<QWebEngineContextMenuRequest::EditFlags> edit) {
  edit_menu_.reset();
  if (edit) edit_menu_ = EditMenu{webview.window(), webview.view(), *edit};
}

QWebEngineView* QtBackend::view_of(const std::string& label) {
  if (auto c = contents_.find(label); c != contents_.end()) return c->second->view();
  if (auto w = windows_.find(label); w != windows_.end()) return w->second.chrome;
  return nullptr;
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
    case K::Hide:
      if (content != contents_.end()) keyboard_to_chrome(*content->second);
      view->hide();
      break;
    case K::Focus: view->setFocus(Qt::OtherFocusReason); break;
    case K::Close:
      if (content == contents_.end()) {
        WindowRequest close;
        close.kind = WindowRequest::Kind::Close;
        return window_request(label, close);
      }
      keyboard_to_chrome(*content->second);
      retire(label, *content->second);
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
      content->second->set_clip(request.clip, request.clip_radius);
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

// A hidden widget that had the keyboard passes it on as a Tab press would,
// and a web view that gains the keyboard by Tab focuses its first element:
// in the chrome, a tab's close button, which the next Space or Enter would
// press. The chrome view takes it plainly instead, and the interface puts it
// where its action wants it (the address field after a new tab).
void QtBackend::keyboard_to_chrome(const ContentView& c) {
  QWidget* focused = c.view()->window()->focusWidget();
  if (!focused || (focused != c.view() && !c.view()->isAncestorOf(focused))) return;
  if (auto w = windows_.find(c.window()); w != windows_.end()) w->second.chrome->setFocus(Qt::OtherFocusReason);
}

// Scripts still waiting fail before the engine goes.
void QtBackend::retire(const std::string& label, ContentView& c) {
  fail_scripts(label);
  c.retire();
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
  return it == contents_.end() ? nullptr : it->second->engine();
}

void QtBackend::deliver_event(const std::string& webview_label, const std::string& event,
                              const std::string& payload_json) {
  // Events reach chrome pages only; a content page has no bridge.
  auto it = windows_.find(webview_label);
  if (it == windows_.end()) return;
  emit it->second.bridge->event(qs(event), qs(payload_json));
}

Result<> QtBackend::popup_menu(const std::string& window_label, const Menu& menu) {
  auto f = frame(window_label);
  if (!f) return std::unexpected(f.error());
  auto* m = new QMenu(*f);
  m->setAttribute(Qt::WA_DeleteOnClose);
  // Only the menu shown for that right-click, still over its page, gets them.
  if (edit_menu_ && edit_menu_->window == window_label && edit_menu_->view &&
      edit_menu_->view->rect().contains(edit_menu_->view->mapFromGlobal(QCursor::pos()))) {
    add_edit_actions(m, edit_menu_->view->page(), edit_menu_->flags);
    if (!menu.items.empty()) m->addSeparator();
  }
  edit_menu_.reset();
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
  auto once = std::make_shared<DialogDone>(std::move(done));
  std::erase_if(dialogs_, [](const auto& d) { return d.expired(); });
  dialogs_.push_back(once);
  open_file_dialog(parent, options, once);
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

Result<std::unique_ptr<Backend>> make_qt_backend(std::vector<std::string> args, QtBackendOptions options) {
  if (args.empty()) args.emplace_back(organisation_and_name(options.identifier).second);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool needs_display = !platform || std::string_view(platform).starts_with("xcb");
  if (needs_display && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    return std::unexpected(Error("no display to open windows on (DISPLAY is not set)"));
  }
  if (!options.assets) return std::unexpected(Error("no interface files to serve"));
  if (options.identifier.empty()) return std::unexpected(Error("no application identifier"));
  return std::unique_ptr<Backend>(std::make_unique<QtBackend>(std::move(args), std::move(options)));
}

}  // namespace parvello::host::qt
