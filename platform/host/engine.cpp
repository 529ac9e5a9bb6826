/*
 * Connects the engine's happenings to the framework. The `on_...` methods add handlers to lists
 * that run in the order of registration, while `set_hooks` installs the single set of hooks whose
 * answers decide navigations, popups and downloads. A platform engine calls the `raise_...`
 * methods, which update the webview's own state (user activation, committed address, allowed
 * downloads) and then pass the event on. A hook runs only when both it and `handle_` are set;
 * otherwise each method falls back to its own default.
 */
#include "platform/host/engine.h"

#include <algorithm>
#include <utility>

#include "platform/host/app_host.h"

namespace parvello::host {

void EngineWebview::on_navigation_completed(std::function<void(const NavigationCompleted&)> h) {
  navigation_completed_.push_back(std::move(h));
}
void EngineWebview::on_web_resource_requested(
    std::function<std::optional<WebResourceResponse>(const WebResourceRequest&)> h) {
  web_resource_.push_back(std::move(h));
}
void EngineWebview::on_favicon_changed(std::function<void(const FaviconChange&)> h) {
  favicon_.push_back(std::move(h));
}
void EngineWebview::on_audio_changed(std::function<void(bool, bool)> h) { audio_.push_back(std::move(h)); }
void EngineWebview::on_download_starting(std::function<void(std::shared_ptr<DownloadOperation>)> h) {
  download_starting_.push_back(std::move(h));
}
void EngineWebview::on_web_message(std::function<void(const WebMessage&)> h) { web_message_.push_back(std::move(h)); }
void EngineWebview::on_permission_requested(std::function<void(PermissionRequest&)> h) {
  permission_.push_back(std::move(h));
}
void EngineWebview::on_context_menu_requested(std::function<void(ContextMenuRequest&)> h) {
  context_menu_.push_back(std::move(h));
}

void EngineWebview::on_zoom_requested(std::function<void(ZoomStep)> h) { zoom_.push_back(std::move(h)); }

// Replaces the earlier hooks as a whole, where the `on_...` methods add to what is there.
void EngineWebview::set_hooks(ContentHooks hooks, std::function<HostWebview()> handle) {
  hooks_ = std::move(hooks);
  handle_ = std::move(handle);
}

// The comparison is exact, so the scheme must come in lower case and without its colon.
bool engine_loads_scheme(std::string_view scheme) {
  static constexpr std::string_view kLoaded[] = {"http", "https", "about", "data", "blob", "file", "filesystem"};
  for (std::string_view loaded : kLoaded) {
    if (scheme == loaded) return true;
  }
  return false;
}

// `mailto:x` gives the scheme `mailto` and false, `data:,x` gives `data` and true; text without a
// colon is false.
bool engine_loads_address(std::string_view url) {
  const auto colon = url.find(':');
  return colon != std::string_view::npos && engine_loads_scheme(url.substr(0, colon));
}

void EngineWebview::raise_press(UserActivation::Clock::time_point at) { activation_.press(at); }

// Only looks: being const, it leaves the activation as it is, unlike the `take` calls below.
bool EngineWebview::press_could_pay(UserActivation::Clock::time_point now) const {
  return activation_.could_pay(now);
}

// Order matters here: the gesture is taken first, then the hook may cancel, and only a navigation
// that goes on reaches the activation and the page-load report. The kept-load flag is cleared by a
// first navigation of any kind, even a cancelled one, because the exchange stands left of the
// `&&`.
NavigationDecision EngineWebview::raise_navigation_starting(const std::string& url, NavigationKind kind,
                                                             const GestureClaim& claim,
                                                             UserActivation::Clock::time_point now) {
  // Only the webview's first navigation can be the load of its kept address.
  const bool kept = std::exchange(kept_load_expected_, false) && kind == NavigationKind::AddressLoad;
  const bool leaves = !engine_loads_address(url);
  // A press is claimed only for addresses handed to something outside the engine. For an `https`
  // link the hook hears `Absent` even right after a click.
  const UserGesture gesture = leaves ? activation_.take(PressUse::HandOver, claim, now) : UserGesture::Absent;
  if (hooks_.navigation && handle_) {
    if (hooks_.navigation(handle_(), url, gesture) == NavigationDecision::Cancel) {
      // A cancelled navigation never loads, so no page-load start is reported.
      return NavigationDecision::Cancel;
    }
  }
  // The activation hears only of addresses the engine loads; the page-load report below goes out
  // for the others too.
  if (!leaves) {
    if (kept) activation_.kept_load_started();
    else activation_.navigation_started(now, kind == NavigationKind::Other);
  }
  PageLoad started;
  started.url = url;
  started.kind = kind;
  started.redirect = claim.redirect;
  raise_page_load(started);
  return NavigationDecision::Proceed;
}

void EngineWebview::raise_navigation_completed(const NavigationCompleted& event) {
  // A handler must not register another of the same kind from here: growing the vector would
  // invalidate this loop.
  for (auto& h : navigation_completed_) h(event);
}

// Overwrites any gesture the caller put in the request. Without a hook a popup is denied, whereas
// a navigation proceeds.
NewWindowDecision EngineWebview::raise_new_window(NewWindowRequest request, const GestureClaim& claim,
                                                 UserActivation::Clock::time_point now) {
  request.gesture = activation_.take(PressUse::Popup, claim, now);
  if (hooks_.new_window && handle_) return hooks_.new_window(handle_(), request);
  return NewWindowDecision::Deny;
}

void EngineWebview::raise_page_load(const PageLoad& load) {
  if (!hooks_.page_load || !handle_) return;
  // Works on a copy to add the last committed address, which at the start of a load is still the
  // page being left.
  PageLoad told = load;
  told.document = document_url_;
  hooks_.page_load(handle_(), told);
}

void EngineWebview::raise_committed(const DocumentCommitted& commit) {
  // A same-document commit, such as a move to a fragment, changes the address but keeps the
  // download allowances and the edit mark.
  if (!commit.same_document) {
    activation_.document_committed();
    allowed_downloads_.clear();
    // A new document holds nothing the user did to the one it replaced.
    user_edited_ = false;
  }
  document_url_ = commit.url;
  if (hooks_.committed && handle_) hooks_.committed(handle_(), commit);
}

// A webview that may not go unattended answers `Stay` at once, without the probe. Otherwise the
// probe decides: a page that would ask the user stays, any other may close.
void EngineWebview::ask_to_release(std::function<void(CloseAnswer)> done) {
  if (!may_go_unattended()) {
    if (done) done(CloseAnswer::Stay);
    return;
  }
  probe_leave_question([done = std::move(done)](bool asks) {
    if (done) done(asks ? CloseAnswer::Stay : CloseAnswer::Close);
  });
}

NavigationDecision EngineWebview::raise_navigation_downloaded(const NavigationDownloaded& download) {
  if (hooks_.navigation_downloaded && handle_) return hooks_.navigation_downloaded(handle_(), download);
  return NavigationDecision::Proceed;
}

void EngineWebview::raise_navigation_abandoned() {
  // Reports the committed address, the one still shown, not the one given up.
  if (hooks_.navigation_abandoned && handle_) hooks_.navigation_abandoned(handle_(), document_url_);
}

void EngineWebview::raise_title_changed(const std::string& title, const std::string& document_url) {
  if (hooks_.title_changed && handle_) hooks_.title_changed(handle_(), title, document_url);
}

void EngineWebview::raise_favicon_changed(const FaviconChange& change) {
  for (auto& h : favicon_) h(change);
}

void EngineWebview::raise_audio_changed(bool playing, bool is_muted) {
  for (auto& h : audio_) h(playing, is_muted);
}

namespace {

// The user's answer to the site's question on a download it held back: an
// allow downloads it again.
class DownloadOnAllow final : public PermissionDeferral {
 public:
  explicit DownloadOnAllow(std::function<void()> download) : download_(std::move(download)) {}
  void complete(PermissionState state) override {
    // Emptied before use, so only the first answer counts: a later `Allow` cannot undo a denial or
    // start a second download.
    auto download = std::exchange(download_, nullptr);
    if (download && state == PermissionState::Allow) download();
  }

 private:
  std::function<void()> download_;
};

}  // namespace

// Tries three things in order: an allowance left by an earlier answer, the activation's verdict
// that the download is the page's own, and last a question to the permission handlers.
bool EngineWebview::download_goes_ahead(const DownloadEvent& requested) {
  if (auto allowed = std::find(allowed_downloads_.begin(), allowed_downloads_.end(), requested.url);
      allowed != allowed_downloads_.end()) {
    // An allowance covers one request. If the same address was allowed twice, one entry stays for
    // the next.
    allowed_downloads_.erase(allowed);
    return true;
  }
  if (activation_.download_is_the_pages_own()) return true;
  PermissionRequest question;
  question.kind = PermissionKind::MultipleAutomaticDownloads;
  question.uri = document_url_;
  question.saves_in_profile = false;
  std::string name = requested.destination ? requested.destination->filename().string() : std::string();
  // Copies the address and name, since the answer can come after `requested` is gone.
  question.make_deferral = [this, alive = std::weak_ptr<const bool>(alive_), url = requested.url,
                            name = std::move(name)] {
    return std::make_shared<DownloadOnAllow>([this, alive, url, name] {
      // `this` is a plain pointer, so the weak one must be checked before any member is touched.
      if (alive.expired()) return;
      // Stored before the download starts, because the repeated request comes through this check
      // again and would otherwise raise the same question.
      allowed_downloads_.push_back(url);
      if (!download_url(url, name)) allowed_downloads_.pop_back();
    });
  };
  raise_permission_requested(question);
  // With a deferral the answer comes later, so this request is refused now and an allow starts a
  // fresh one. Without it, the state the handlers left decides at once.
  if (question.deferral) return false;
  return question.state == PermissionState::Allow;
}

bool EngineWebview::raise_download(DownloadEvent& event) {
  // Only a `Requested` event can be held back; other kinds go straight to the hook.
  if (event.kind == DownloadEvent::Kind::Requested && !download_goes_ahead(event)) return false;
  if (hooks_.download && handle_) return hooks_.download(handle_(), event);
  return true;
}

std::function<bool(DownloadEvent&)> EngineWebview::download_reporter() const {
  if (!hooks_.download || !handle_) return [](DownloadEvent&) { return true; };
  // Captures copies of the hook and the handle instead of `this`, so the reporter can be called
  // after this object is gone and ignores a later `set_hooks`.
  return [hook = hooks_.download, webview = handle_()](DownloadEvent& event) { return hook(webview, event); };
}

void EngineWebview::raise_download_starting(std::shared_ptr<DownloadOperation> operation) {
  for (auto& h : download_starting_) h(operation);
}

std::optional<WebResourceResponse> EngineWebview::raise_web_resource_requested(const WebResourceRequest& r) {
  // The first handler with a response wins, and those after it are not asked.
  for (auto& h : web_resource_) {
    if (auto response = h(r)) return response;
  }
  return std::nullopt;
}

void EngineWebview::raise_web_message(const WebMessage& message) {
  for (auto& h : web_message_) h(message);
}

void EngineWebview::raise_permission_requested(PermissionRequest& request) {
  // All handlers share one request, so a later one can overwrite what an earlier one set.
  for (auto& h : permission_) h(request);
}

void EngineWebview::raise_context_menu_requested(ContextMenuRequest& request) {
  for (auto& h : context_menu_) h(request);
}

void EngineWebview::raise_zoom_requested(ZoomStep step) {
  for (auto& h : zoom_) h(step);
}

}  // namespace parvello::host
