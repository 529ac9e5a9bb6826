// The backend's webviews: content webviews over their window, the requests
// to any webview, scripts and their results, events to chrome pages, and
// the content pages' downloads.
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <utility>

#include "platform/host/qt/bridge_object.h"
#include "platform/host/qt/content_page.h"
#include "platform/host/qt/content_view.h"
#include "platform/host/qt/dialog_scope.h"
#include "platform/host/qt/fullscreen_notice.h"
#include "platform/host/qt/qt_backend_class.h"
#include "platform/host/qt/qt_downloads.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_scripts.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

Result<EngineWebview*> QtBackend::create_content_webview(const std::string& window_label,
                                                         const ContentWebviewConfig& config) {
  auto w = windows_.find(window_label);
  if (w == windows_.end()) return std::unexpected("window not found: " + window_label);
  if (contents_.contains(config.label) || windows_.contains(config.label)) {
    return std::unexpected("webview exists: " + config.label);
  }
  QWebEngineProfile* profile = profiles_->for_content(&config);
  if (!profile) return std::unexpected(Error("the private session has ended"));
  if (!config.user_agent.empty()) profile->setHttpUserAgent(qs(config.user_agent));
  auto content = std::make_unique<ContentView>(window_label, config, w->second.frame, profile, sink_, *this);
  QWebEngineView* view = content->view();
  profiles_->page_made(profile, view->page());
  QtEngine* engine = content->engine();
  contents_[config.label] = std::move(content);
  if (config.visible) {
    view->show();
    view->raise();
  } else {
    // Explicitly, so that it stays hidden when a window not yet shown is.
    view->hide();
  }
  if (!config.url.empty()) {
    const QUrl url(qs(config.url));
    contents_[config.label]->document_asked(url);
    view->load(url);
  }
  return engine;
}

void QtBackend::end_private_session(std::uint64_t session) { profiles_->end_private_session(session); }

void QtBackend::content_url_changed(const std::string& label, const std::string& url) {
  if (sink_) sink_->webview_url_changed(label, url);
}

// What was typed into the view for the document it waited for goes to it.
void QtBackend::content_document_step(const ContentView& webview, DocumentStep step) {
  switch (step) {
    case DocumentStep::Asked: window_keys_->document_asked(webview.view()); break;
    case DocumentStep::Refused: window_keys_->document_refused(webview.view()); break;
    case DocumentStep::Committed: window_keys_->document_committed(webview.view()); break;
    case DocumentStep::MovedWithin: window_keys_->moved_within(webview.view()); break;
    case DocumentStep::Drawn: window_keys_->document_drawn(webview.view()); break;
    case DocumentStep::Loaded: window_keys_->load_ended(webview.view(), true); break;
    case DocumentStep::LoadEnded: window_keys_->load_ended(webview.view(), false); break;
  }
}

// A browser key the page took: what waited for its answer goes to it.
void QtBackend::content_key_taken(const ContentView& webview, const QString& key) {
  window_keys_->page_took_key(webview.view(), key);
}

void QtBackend::content_menu_opening(const ContentView& webview,
                                     std::optional<QWebEngineContextMenuRequest::EditFlags> edit) {
  edit_menu_.reset();
  if (edit) edit_menu_ = EditMenu{webview.window(), webview.view(), *edit};
}

// A page's element full screen covers the window's screen: the content view
// covers the whole window above the chrome, and the window goes full screen
// if it was not. Each entry shows the notice of the site that asked (the
// requesting document's origin, as the engine names it) and how to leave.
// A document whose address has no host names the page's site.
// Its end brings back the view's place and the window's state (a window
// that was full screen already stays so).
void QtBackend::content_fullscreen_requested(ContentView& webview, QWebEngineFullScreenRequest request) {
  auto w = windows_.find(webview.window());
  if (w == windows_.end()) {
    request.reject();
    return;
  }
  Window& window = w->second;
  request.accept();
  if (!request.toggleOn()) {
    if (window.fullscreen_view == webview.label()) end_element_fullscreen(window, false);
    return;
  }
  if (window.fullscreen_view && *window.fullscreen_view != webview.label()) end_element_fullscreen(window, true);
  if (window.fullscreen_view) return;
  window.fullscreen_view = webview.label();
  window.fullscreen_for_view = !window.frame->isFullScreen();
  if (window.fullscreen_for_view) {
    window.maximized_before = window.frame->isMaximized();
    window.frame->showFullScreen();
  }
  if (!window.notice) window.notice = new FullscreenNotice(window.frame);
  cover_window(window, webview);
  window.notice->show_for(fullscreen_site(ss(request.origin().toString(QUrl::FullyEncoded)),
                                          ss(webview.view()->page()->url().toString(QUrl::FullyEncoded))));
}

void QtBackend::cover_window(Window& w, ContentView& view) {
  view.show_fullscreen(w.frame->rect());
  if (w.notice) w.notice->place();
}

void QtBackend::end_element_fullscreen(Window& w, bool tell_page) {
  if (!w.fullscreen_view) return;
  const std::string label = *w.fullscreen_view;
  w.fullscreen_view.reset();
  if (w.notice) w.notice->dismiss();
  const bool restore = std::exchange(w.fullscreen_for_view, false);
  if (auto c = contents_.find(label); c != contents_.end()) c->second->end_fullscreen(tell_page);
  if (restore && w.frame->isFullScreen()) {
    if (w.maximized_before) w.frame->showMaximized();
    else w.frame->showNormal();
  }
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
      if (content != contents_.end()) {
        // A tab switch ends the page's element full screen.
        if (content->second->fullscreen()) end_element_fullscreen(windows_.at(content->second->window()), true);
        keyboard_to_chrome(*content->second);
      }
      view->hide();
      break;
    case K::Focus: view->setFocus(Qt::OtherFocusReason); break;
    case K::Close:
      if (content == contents_.end()) {
        WindowRequest close;
        close.kind = WindowRequest::Kind::Close;
        return window_request(label, close);
      }
      if (content->second->fullscreen()) end_element_fullscreen(windows_.at(content->second->window()), true);
      keyboard_to_chrome(*content->second);
      retire(label, *content->second);
      view->hide();
      delete_after_dialogs(view);
      contents_.erase(content);
      break;
    case K::SetPosition: {
      const QPoint at(static_cast<int>(request.position.x), static_cast<int>(request.position.y));
      if (content != contents_.end()) content->second->set_position(at);
      else view->move(at);
      break;
    }
    case K::SetSize: {
      const QSize size(static_cast<int>(request.size.width), static_cast<int>(request.size.height));
      if (content != contents_.end()) content->second->set_size(size);
      else view->resize(size);
      break;
    }
    case K::Navigate: {
      QUrl url(qs(request.url));
      if (content == contents_.end() && origin_of(request.url) != app_origin_) {
        url = QUrl(qs(app_origin_ + (request.url.starts_with('/') ? "" : "/") + request.url));
      }
      if (content != contents_.end()) content->second->document_asked(url);
      if (content != contents_.end() && content->second->page()) {
        QPointer<QWebEnginePage> page = content->second->page();
        content->second->page()->browser_navigates([page, url] {
          if (page) page->load(url);
        });
      }
      view->load(url);
      break;
    }
    case K::SetZoom:
      if (content != contents_.end()) content->second->set_zoom(request.zoom);
      else view->setZoomFactor(request.zoom);
      break;
    case K::SetClip:
      if (content == contents_.end()) return std::unexpected(Error("only content webviews are clipped"));
      content->second->set_clip(request.clip, request.clip_radius);
      break;
  }
  return {};
}

// The page goes with its view: the engine's view changes its parent widget
// to the other window's frame, and its document, history, typed text,
// scroll position and sound stay as they are.
Result<> QtBackend::move_content_webview(const std::string& label, const std::string& window_label) {
  auto c = contents_.find(label);
  if (c == contents_.end() || !c->second->view()) return std::unexpected("webview not found: " + label);
  auto to = windows_.find(window_label);
  if (to == windows_.end()) return std::unexpected("window not found: " + window_label);
  ContentView& content = *c->second;
  if (content.window() == window_label) return {};
  QWebEngineView* view = content.view();
  // Its element full screen ends with the window it filled, and the keyboard
  // it had stays in that window, with the window's interface.
  if (auto from = windows_.find(content.window()); from != windows_.end() && content.fullscreen()) {
    end_element_fullscreen(from->second, true);
  }
  keyboard_to_chrome(content);
  if (edit_menu_ && edit_menu_->view == view) edit_menu_.reset();
  const bool shown = !view->isHidden();
  view->setParent(to->second.frame);
  content.moved_to(window_label);
  // A widget given a new parent is hidden until shown again.
  if (shown) {
    view->show();
    view->raise();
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
  window_keys_->view_gone(c.view());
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

void QtBackend::download_requested(QWebEngineDownloadRequest* d) {
  std::erase_if(downloads_, [](const auto& w) { return w.expired(); });
  if (auto op = take_download_request(d, this, downloads_)) downloads_.push_back(op);
}

}  // namespace parvello::host::qt
