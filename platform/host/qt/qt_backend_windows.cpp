// The backend's windows: making one with its chrome page, its size and
// close, the window requests and queries, and the screens.
#include <QPointer>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>

#include "platform/host/qt/bridge_object.h"
#include "platform/host/qt/chrome_bridge.h"
#include "platform/host/qt/chrome_page.h"
#include "platform/host/qt/dialog_scope.h"
#include "platform/host/qt/frame_edges.h"
#include "platform/host/qt/qt_backend_class.h"
#include "platform/host/qt/qt_scripts.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/window_frame.h"
#include "platform/host/qt/window_keys.h"
#include "platform/host/qt/window_placement.h"

namespace parvello::host::qt {

Result<> QtBackend::create_window(const WindowConfig& config, const std::vector<std::string>& chrome_init_scripts) {
  if (windows_.contains(config.label)) return std::unexpected("window exists: " + config.label);
  Window w;
  std::string label = config.label;
  // The system's close (a key or a decorated window's button) goes the way
  // of the interface's close button: the window's pages are asked first.
  w.frame = new Frame({[this, label] { window_resized(label); },
                       [this, label] {
                         if (sink_) sink_->user_closes_window(label);
                         else window_closing(label);
                       }},
                      config.decorations);
  w.frame->setWindowTitle(qs(config.title));
  if (!config.decorations) w.frame->setAttribute(Qt::WA_TranslucentBackground);
  // A window that is not to take the keyboard maps without asking the
  // window manager for it, which leaves it where the user is typing; Qt
  // reads this as it makes the native window, so it is set before.
  if (!config.focused) w.frame->setAttribute(Qt::WA_ShowWithoutActivating);
  if (config.min_size) {
    w.min_size = QSize(static_cast<int>(config.min_size->width), static_cast<int>(config.min_size->height));
    if (config.min_size_floor) {
      w.min_floor = QSize(static_cast<int>(config.min_size_floor->width), static_cast<int>(config.min_size_floor->height));
    }
    fit_minimum(*w.frame, *w.min_size, w.min_floor);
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
  QPointer<QWidget> frame = w.frame;
  w.bridge = install_bridge(
      page, config.label,
      [this, label, bridge_page](double call_id, const QString& command, const QString& args,
                                 QPointer<BridgeObject> bridge) {
        forward_bridge_call(sink_, label, bridge_page, call_id, command, args, std::move(bridge));
      },
      [this, frame] {
        if (frame) window_keys_->keys_ready(frame);
      });
  // What is typed into the window waits until its chrome has drawn its first tabs.
  window_keys_->window_made(w.frame);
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
      if (it == windows_.end()) return;
      // Each screen the window moves to gets the minimum that fits it.
      if (it->second.min_size) fit_minimum(*it->second.frame, *it->second.min_size, it->second.min_floor);
      if (!sink_) return;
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
  if (Window& w = it->second; w.fullscreen_view) {
    // A window that leaves full screen (F11) ends the element's too; while
    // it lasts the element's view follows the window's size.
    auto c = contents_.find(*w.fullscreen_view);
    if (!w.frame->isFullScreen()) end_element_fullscreen(w, true);
    else if (c != contents_.end()) cover_window(w, *c->second);
  }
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
  window_keys_->window_gone(frame);
  windows_.erase(it);
  frame->hide();
  delete_after_dialogs(frame);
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
  // Qt lists the primary screen first.
  for (QScreen* s : QGuiApplication::screens()) {
    const double dpr = s->devicePixelRatio();
    const auto physical = [dpr](const QRect& r) {
      return PhysicalRect{{static_cast<std::int32_t>(std::lround(r.x() * dpr)),
                           static_cast<std::int32_t>(std::lround(r.y() * dpr))},
                          {static_cast<std::uint32_t>(std::lround(r.width() * dpr)),
                           static_cast<std::uint32_t>(std::lround(r.height() * dpr))}};
    };
    const PhysicalRect whole = physical(s->geometry());
    out.push_back(Monitor{whole.position, whole.size, dpr, physical(s->availableGeometry())});
  }
  return out;
}
}  // namespace parvello::host::qt
