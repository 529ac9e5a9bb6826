// The desktop backend's life: Qt's set-up before the application object,
// the application-wide event filters, the event loop and its end.
#include "platform/host/qt/qt_backend.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPixmap>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "platform/host/qt/box_channel.h"
#include "platform/host/qt/content_view.h"
#include "platform/host/qt/dialog_scope.h"
#include "platform/host/qt/graphics_mode.h"
#include "platform/host/qt/page_box.h"
#include "platform/host/qt/qt_backend_class.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/user_edits.h"
#include "platform/host/qt/window_keys.h"

namespace parvello::host::qt {

namespace {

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
  register_box_scheme();

  std::string flags;
  if (const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = existing;
  for (const auto& s : engine_switches(::geteuid() == 0)) flags += (flags.empty() ? "" : " ") + s;
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);

  const auto [organisation, name] = organisation_and_name(options_.identifier);
  QCoreApplication::setOrganizationName(qs(organisation));
  QCoreApplication::setApplicationName(qs(name));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The full-screen notice is a native window inside its browser window;
  // the views beside it stay drawn by Qt.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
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
  window_keys_ = new WindowKeys(
      [this](const QWidget* top) -> QWebEngineView* {
        for (const auto& [label, w] : windows_) {
          if (w.frame == top) return w.chrome;
        }
        return nullptr;
      },
      [this](const QWebEngineView* view) {
        for (const auto& [label, content] : contents_) {
          if (content->view() == view) return qs(label);
        }
        return QString();
      },
      KeyTable::parse(options_.key_table), this);
  app_->installEventFilter(window_keys_);

  profiles_ = std::make_unique<QtProfiles>(this, options_.scheme, options_.assets, qs(name), options_.data_dir,
                                           [this](QWebEngineDownloadRequest* d) { download_requested(d); });
}

QtBackend::~QtBackend() {
  release();
  delete_waiting_now();
  for (auto& [label, w] : windows_) delete w.frame;
  windows_.clear();
  // Windows and webviews closed earlier wait for the loop to delete them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Pages go before their profiles, and the profiles before the application.
  profiles_.reset();
  app_.reset();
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
  zoom_watched_.clear();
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

// The user's presses in a content view give its page a gesture. The chrome
// never gets the engine's own accelerators or wheel zoom: those keys act
// through the interface only. The wheel with Ctrl held over a page goes to
// the page, whose documents have it first; a turn none of them cancels the
// engine answers by zooming the page by itself, which the content view,
// looking before each event, turns into a step of the window's zoom level.
bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
  notice_engine_zoom();
  auto t = event->type();
  if (event->spontaneous()) {
    const bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease;
    const auto* k = key ? static_cast<QKeyEvent*>(event) : nullptr;
    const auto* input = dynamic_cast<QInputEvent*>(event);
    if (presses_.press(t, k ? k->key() : 0, k && k->isAutoRepeat(), input ? input->timestamp() : 0)) {
      note_user_input(watched);
    }
  }
  // Also a key the key hold hands on: the user typed it.
  if (edits_page(*event)) note_user_edit(watched);
  if (t != QEvent::ShortcutOverride && t != QEvent::Wheel && t != QEvent::KeyPress) return false;
  if (t == QEvent::KeyPress && (!event->spontaneous() || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)) {
    return false;
  }
  QWidget* widget = known_widget(watched);
  if (!widget) return false;
  if (t == QEvent::KeyPress) {
    // Escape ends a page's element full screen before any page or the
    // interface sees it, as the page cannot keep the screen with it.
    for (auto& [label, w] : windows_) {
      if (w.frame == widget->window() && w.fullscreen_view) {
        end_element_fullscreen(w, true);
        return true;
      }
    }
    return false;
  }
  if (t == QEvent::Wheel && (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
    for (auto& [label, content] : contents_) {
      QWebEngineView* view = content->view();
      if (!view || (widget != view && !view->isAncestorOf(widget))) continue;
      content->wheel_with_ctrl();
      if (std::find(zoom_watched_.begin(), zoom_watched_.end(), content.get()) == zoom_watched_.end()) {
        zoom_watched_.emplace_back(content.get());
      }
      return false;
    }
  }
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

void QtBackend::notice_engine_zoom() {
  if (zoom_watched_.empty()) return;
  std::erase_if(zoom_watched_, [](const QPointer<ContentView>& c) { return !c || !c->watching_zoom(); });
  // A step may close views or send events of its own: each view is looked
  // at once it is known to be there still.
  const auto watched = zoom_watched_;
  for (const auto& content : watched) {
    if (content) content->notice_engine_zoom();
  }
}

QtEngine* QtBackend::engine_holding(QObject* watched) {
  QWidget* widget = known_widget(watched);
  // A press in a page's box answers the box: it is no input to the page.
  if (!widget || in_page_box(widget)) return nullptr;
  for (auto& [label, content] : contents_) {
    QWebEngineView* view = content->view();
    if (view && (widget == view || view->isAncestorOf(widget))) return content->engine();
  }
  return nullptr;
}

void QtBackend::note_user_input(QObject* watched) {
  if (QtEngine* engine = engine_holding(watched)) engine->raise_press(UserActivation::Clock::now());
}

void QtBackend::note_user_edit(QObject* watched) {
  if (QtEngine* engine = engine_holding(watched)) engine->note_user_edit();
}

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
