#include "platform/host/qt/content_view.h"

#include <QIcon>
#include <QMenu>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <cstdlib>

#include "platform/host/qt/content_page.h"
#include "platform/host/qt/icon_png.h"
#include "platform/host/qt/press_witness.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_geometry.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_scripts.h"
#include "platform/host/qt/qt_strings.h"
#include "platform/host/qt/report_channel.h"
#include "platform/host/qt/request_interceptor.h"
#include "platform/json/json.h"

namespace parvello::host::qt {

namespace {

// The address of the document whose title the engine reports. Its title is
// always the last committed document's, and Qt 6.4 names that document
// nowhere exactly: `url()` can already show a navigation's destination, and
// the history's current item is a back or forward navigation's target while
// it is under way. Where the two agree no navigation stands between them and
// that is the document; where they differ a navigation is under way, and the
// title is the document's that it replaces, which is no address the browser
// should credit: empty.
std::string title_document_url(QWebEnginePage& page) {
  const QUrl shown = page.url();
  const QUrl current = page.history()->currentItem().url();
  if (shown.isEmpty() || shown.adjusted(QUrl::RemoveFragment) != current.adjusted(QUrl::RemoveFragment)) return {};
  return ss(shown.toString(QUrl::FullyEncoded));
}

}  // namespace

ContentView::ContentView(std::string window_label, const ContentWebviewConfig& config, QWidget* frame,
                               QWebEngineProfile* profile, BackendSink* sink, Owner& owner)
    : label_(config.label), window_(std::move(window_label)), owner_(owner) {
  view_ = new QWebEngineView(frame);
  engine_ = std::make_unique<QtEngine>(config.label, view_, sink);
  page_ = new ContentPage(profile, view_, engine_.get());
  view_->setPage(page_);
  // Every main-frame navigation reaches the navigation hook, also one to a
  // scheme the engine does not know that no user gesture started: the
  // identity service's redirect to the browser's own callback address. The
  // hook never lets one of those through (the engine would hand it to the
  // desktop's URL opener); ContentPage refuses them in frames.
  page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  // A script of any frame opens a window only in answer to the user's own
  // gesture in that frame (the engine's transient activation); without one
  // its window.open answers null and no request is made.
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // A PDF address shows the document in the engine's own viewer (a plugin to
  // the engine); with plugins off the engine downloads the file instead.
  page_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
  page_->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
  // A page may show an element full screen (a video's full-screen button);
  // the backend answers each request (`Owner::content_fullscreen_requested`).
  page_->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  page_->setUrlRequestInterceptor(new RequestInterceptor(page_));
  {
    // Reports only: the page's channel holds this one object, never the
    // chrome's bridge. The sender is the address the sending document
    // stamped on its report, not the page's address when the report arrives
    // (by then a navigation may have replaced that document). A stamp of
    // another origin than both the page's address and its history's current
    // entry (which moves at the commit itself, while `url()` follows a
    // moment later) is a document already replaced, and is refused here.
    QPointer<ContentPage> reporting_page = page_;
    ReportChannel::Handlers reports;
    reports.receive = [reporting_page](const QString& document_url, const QString& text) {
      if (!reporting_page || !reporting_page->engine()) return;
      WebMessage message;
      message.json = json::write(json::Value(ss(text)));
      message.source_url = ss(document_url);
      const std::string shown = ss(reporting_page->url().toString(QUrl::FullyEncoded));
      const std::string current = ss(reporting_page->history()->currentItem().url().toString(QUrl::FullyEncoded));
      if (!stamp_fits_page(message.source_url, shown) && !stamp_fits_page(message.source_url, current)) return;
      reporting_page->engine()->raise_web_message(message);
    };
    reports.shown = [self = QPointer<ContentView>(this), reporting_page](const QString& document_url) {
      if (!self || !reporting_page || !reporting_page->engine()) return;
      // A document the engine has already replaced by another site's is not the one shown.
      const std::string shown = ss(reporting_page->url().toString(QUrl::FullyEncoded));
      if (!stamp_fits_page(ss(document_url), shown)) return;
      self->document_step(DocumentStep::Drawn);
    };
    reports.key_taken = [self = QPointer<ContentView>(this), reporting_page](const QString& document_url,
                                                                            const QString& key) {
      if (!self || !reporting_page || !reporting_page->engine()) return;
      const std::string shown = ss(reporting_page->url().toString(QUrl::FullyEncoded));
      if (!stamp_fits_page(ss(document_url), shown)) return;
      self->owner_.content_key_taken(*self, key);
    };
    install_report_channel(page_, std::move(reports));
  }
  engine_->on_document_asked([this](const QUrl& to) { document_asked(to); });
  engine_->on_load_refused([this] {
    asked_to_.reset();
    document_step(DocumentStep::Refused);
  });
  install_press_witness(page_);
  insert_init_scripts(page_, QStringLiteral("parvello-page"), config.init_scripts);
  connect_page(profile->isOffTheRecord());
  connect_view();
  placed_ = QRect(static_cast<int>(config.bounds.x), static_cast<int>(config.bounds.y),
                  static_cast<int>(config.bounds.width), static_cast<int>(config.bounds.height));
  view_->setGeometry(placed_);
}

ContentView::~ContentView() { retire(); }

void ContentView::connect_page(bool off_the_record) {
  ContentPage* page = page_;
  QtEngine* e = engine_.get();
  // The page's address changes when a navigation commits or the document
  // moves within itself; the engine may name a load's address before its
  // commit too (NavigationTracker), and that is no commit.
  connect(page, &QWebEnginePage::urlChanged, this, [this, e, page](const QUrl& url) {
    owner_.content_url_changed(e->label(), ss(url.toString()));
    if (auto committed = e->navigation().committed(url, page->history()->currentItem().url())) take_commit(*committed);
  });
  connect(page, &QWebEnginePage::loadProgress, this, [this](int) { catch_up_commit(); });
  connect(page, &QWebEnginePage::titleChanged, this, [this, e, page](const QString& t) {
    catch_up_commit();
    e->raise_title_changed(ss(t), title_document_url(*page));
  });
  // An off-the-record page reports the icon it loaded itself, so that no one
  // fetches its address again outside the private profile.
  if (off_the_record) {
    connect(page, &QWebEnginePage::iconChanged, this, [e, page](const QIcon& icon) {
      e->raise_favicon_changed({ss(page->iconUrl().toString()), icon_png_base64(icon)});
    });
  } else {
    connect(page, &QWebEnginePage::iconUrlChanged, this,
            [e](const QUrl& u) { e->raise_favicon_changed({ss(u.toString()), std::nullopt}); });
  }
  connect(page, &QWebEnginePage::recentlyAudibleChanged, this,
          [e, page](bool audible) { e->raise_audio_changed(audible, page->isAudioMuted()); });
  // A load's end: the page-load hook hears how it ended, with the address of
  // the document then on screen (a navigation that never committed left the
  // one before), then the navigation's completion.
  connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
    QtEngine* e = page->engine();
    if (!e) return;
    const QPointer<ContentView> self = this;
    catch_up_commit();
    // The hook may have closed the webview, which detaches the page.
    e = page->engine();
    if (!self || !e) return;
    e->navigation().loading_changed(info.status(), info.url());
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    document_step(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? DocumentStep::Loaded
                                                                               : DocumentStep::LoadEnded);
    PageLoad finished{PageLoadPhase::Finished, ss(page->url().toString())};
    finished.end = NavigationTracker::end_of(info.status(), info.errorDomain());
    e->raise_page_load(finished);
    // The hook may have closed the webview, which detaches the page and
    // deletes this view.
    e = page->engine();
    if (!e) return;
    NavigationCompleted done;
    done.url = ss(info.url().toString());
    done.navigation_id = e->navigation_id();
    done.success = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
      done.web_error_status = WebErrorStatus::OperationCanceled;
    } else if (!done.success) {
      done.web_error_status = failed_load_status(info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain,
                                                 info.errorCode(), info.isErrorPage());
    }
    e->raise_navigation_completed(done);
  });
  connect(page, &QWebEnginePage::newWindowRequested, this, [e](QWebEngineNewWindowRequest& r) {
    NewWindowRequest request;
    request.url = ss(r.requestedUrl().toString());
    if (r.requestedGeometry().isValid()) {
      request.size = LogicalSize{static_cast<double>(r.requestedGeometry().width()),
                                 static_cast<double>(r.requestedGeometry().height())};
    }
    // A middle-click or Ctrl+click on a link asks for a tab behind this one.
    if (r.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab) {
      request.placement = NewPagePlacement::Behind;
    }
    // Left unopened, the request is denied; the browser opens what it wants
    // as a tab. The engine says whether the asking frame has the user's
    // activation (its window.open used it up); a press pays for it once.
    e->raise_new_window(std::move(request), GestureClaim{r.isUserInitiated(), false, false},
                        UserActivation::Clock::now());
  });
  // Held by the page itself, not this view: a page that asks after its
  // webview went (and before Qt deleted it) is answered with a cancel, never
  // left to send an empty name and password.
  connect(page, &QWebEnginePage::authenticationRequired, page,
          [page](const QUrl& url, QAuthenticator* auth) { page->ask_sign_in(url, auth, std::nullopt); });
  connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
          [page](const QUrl& url, QAuthenticator* auth, const QString& proxy) { page->ask_sign_in(url, auth, proxy); });
  connect(page, &QWebEnginePage::featurePermissionRequested, this,
          [e](const QUrl& origin, QWebEnginePage::Feature f) { e->ask_permission(origin, f); });
  connect(page, &QWebEnginePage::fileSystemAccessRequested, this,
          [e](QWebEngineFileSystemAccessRequest r) { e->ask_file_access(std::move(r)); });
  connect(page, &QWebEnginePage::fullScreenRequested, this,
          [this](QWebEngineFullScreenRequest r) { owner_.content_fullscreen_requested(*this, std::move(r)); });
}

void ContentView::connect_view() {
  QWebEngineView* view = view_;
  QtEngine* e = engine_.get();
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, e, view](const QPoint& pos) {
    QWebEngineContextMenuRequest* r = view->lastContextMenuRequest();
    if (!r) return;
    // The browser's menu for a text field also gets the engine's edit actions.
    owner_.content_menu_opening(*this, r->isContentEditable() ? std::optional(r->editFlags()) : std::nullopt);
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
}

void ContentView::set_position(QPoint at) {
  placed_.moveTopLeft(at);
  if (view_ && !fullscreen_) view_->move(at);
}

void ContentView::set_size(QSize size) {
  placed_.setSize(size);
  if (view_ && !fullscreen_) view_->resize(size);
}

void ContentView::set_clip(std::optional<Bounds> clip, double radius) {
  clip_ = clip;
  clip_radius_ = radius;
  if (!fullscreen_) apply_clip();
}

void ContentView::show_fullscreen(QRect area) {
  fullscreen_ = true;
  if (!view_) return;
  view_->clearMask();
  view_->setGeometry(area);
  view_->raise();
}

void ContentView::end_fullscreen(bool tell_page) {
  if (!fullscreen_) return;
  fullscreen_ = false;
  if (view_) {
    view_->setGeometry(placed_);
    apply_clip();
  }
  if (tell_page && page_) page_->triggerAction(QWebEnginePage::ExitFullScreen);
}

void ContentView::apply_clip() {
  if (!view_) return;
  if (!clip_) {
    view_->clearMask();
    return;
  }
  // The clip comes in physical pixels; a widget's mask is in logical ones.
  const double scale = view_->devicePixelRatioF() > 0 ? view_->devicePixelRatioF() : 1.0;
  QRect r(static_cast<int>(clip_->x / scale), static_cast<int>(clip_->y / scale),
          static_cast<int>(clip_->width / scale), static_cast<int>(clip_->height / scale));
  view_->setMask(rounded_region(r, clip_radius_ / scale));
}

void ContentView::catch_up_commit() {
  if (!page_ || !engine_ || !engine_->navigation().named_ahead()) return;
  if (auto committed = engine_->navigation().caught_up(page_->history()->currentItem().url())) take_commit(*committed);
}

void ContentView::take_commit(const DocumentCommitted& committed) {
  engine_->raise_committed(committed);
  if (!committed.same_document) {
    asked_to_.reset();
    document_step(DocumentStep::Committed);
  } else if (asked_to_ && *asked_to_ == committed.url) {
    // What was asked for ends in the document on the screen: no other comes.
    asked_to_.reset();
    document_step(DocumentStep::MovedWithin);
  }
}

void ContentView::document_asked(const QUrl& to) {
  asked_to_ = ss(to.toString());
  document_step(DocumentStep::Asked);
}

void ContentView::document_step(DocumentStep step) {
  if (step == DocumentStep::Committed) zoom_watch_.new_document();
  owner_.content_document_step(*this, step);
}

void ContentView::set_zoom(double factor) {
  if (page_) page_->setZoomFactor(factor);
  zoom_watch_.set(factor);
}

void ContentView::wheel_with_ctrl() {
  if (page_) zoom_watch_.wheel_sent(page_->zoomFactor());
}

void ContentView::notice_engine_zoom() {
  if (!page_ || !engine_) return;
  const int steps = zoom_watch_.seen(page_->zoomFactor());
  for (int step = 0; step < std::abs(steps); step++) {
    engine_->raise_zoom_requested(steps > 0 ? ZoomStep::In : ZoomStep::Out);
  }
}

void ContentView::retire() {
  if (!engine_) return;
  // A page on its way out zooms nothing more.
  zoom_watch_ = {};
  if (page_) {
    page_->detach();
    page_->disconnect(this);
  }
  if (view_) view_->disconnect(this);
  engine_->closing();
  engine_.reset();
}

}  // namespace parvello::host::qt
