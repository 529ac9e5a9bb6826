#pragma once
// The web engine as seen from a content webview: the events a page raises
// and the calls the browser makes on it. Every handler runs on the main
// thread, and every call is made there.
//
// `EngineWebview` keeps the handlers and decides what one engine event
// means (a cancelled navigation never reports a page-load start); each
// backend derives from it, turns its engine's signals into the `raise_*`
// calls and carries out the calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/types.h"
#include "platform/host/user_activation.h"

namespace parvello::host {

class HostWebview;

enum class NavigationDecision { Proceed, Cancel };
enum class NewWindowDecision { Deny, Allow };
enum class PageLoadPhase { Started, Finished };
// What a page answers when asked whether it may close: its leave-page
// question (a `beforeunload` handler) may keep the user on it.
enum class CloseAnswer { Close, Stay };

// Where a new page asked for by a gesture goes: in front, or behind the
// current tab (a middle-click or Ctrl+click on a link).
enum class NewPagePlacement : std::uint8_t { Front, Behind };

// A page's request for a new window: a script's window.open, a link or form
// that targets a new window, a middle-click.
struct NewWindowRequest {
  std::string url;
  // The size the page asked for, when it asked for one.
  std::optional<LogicalSize> size;
  // Whether a press of the user's pays for it: set by `EngineWebview` alone.
  UserGesture gesture = UserGesture::Absent;
  NewPagePlacement placement = NewPagePlacement::Front;
};

// What kind of main-frame navigation starts. `AddressLoad` is the backend's
// own load of an address the browser handed it (the address a webview is
// built with, a navigate request): only the backend's load path makes one.
// Every other navigation is `Other`: a history step or a reload, whoever
// asked for it (the toolbar, a key or the page), and the page's own
// scripts, links, forms, refreshes and every redirect.
enum class NavigationKind : std::uint8_t { AddressLoad, Other };

// How a load ended. `Loaded`: its document loaded (a server's own error page,
// a 404 among them, is a document like any other). `Stopped`: it stopped
// before it finished: the user's Stop, a navigation that cut it short, or an
// answer with no document to show (a download, an empty answer).
// `Failed`: the navigation failed, and the engine's own error page is on
// screen.
enum class LoadEnd : std::uint8_t { Loaded, Stopped, Failed };

// What the page-load hook hears: a load starts (a navigation that goes ahead)
// or ends. A load that finishes carries the address of the document then on
// screen; a navigation that never committed leaves the one it would have
// replaced.
struct PageLoad {
  PageLoadPhase phase = PageLoadPhase::Started;
  std::string url;
  // Started: what kind of navigation it is.
  NavigationKind kind = NavigationKind::Other;
  // Started: `url` is where the navigation under way was redirected, so it
  // is still that navigation; otherwise it is a new one, which takes the
  // place of any under way.
  bool redirect = false;
  // The address of the document on screen when the load starts or ends (the
  // last that committed or moved within itself); none before the webview's
  // first commit.
  std::string document{};
  // Finished: how the load ended.
  LoadEnd end = LoadEnd::Loaded;
};

// The document on screen changed: a navigation committed, so its document
// (or the engine's own page for a navigation that failed) replaced the one
// before; or the document moved within itself (history.pushState or
// replaceState, a fragment), `same_document`. Until a navigation commits, the
// document it would replace stays on screen with its address.
struct DocumentCommitted {
  std::string url;
  bool same_document = false;
};

// The answer to the main frame's navigation became a download, so that
// navigation never commits: the webview keeps the document it showed, at
// `document` (empty when it has shown none). The hook answers whether the
// download may start at all.
struct NavigationDownloaded {
  std::string url;
  std::string document;
};

// Why a navigation failed. The numbers are the host interface's own (the
// headless tool's protocol and the browser's log lines carry them); a
// backend may report one outside this list, which callers treat as an
// unclassified status.
enum class WebErrorStatus : std::int32_t {
  Unknown = 0,
  CertificateCommonNameIsIncorrect = 1,
  CertificateExpired = 2,
  ClientCertificateContainsErrors = 3,
  CertificateRevoked = 4,
  CertificateIsInvalid = 5,
  ServerUnreachable = 6,
  Timeout = 7,
  InvalidServerResponse = 8,
  ConnectionAborted = 9,
  ConnectionReset = 10,
  Disconnected = 11,
  CannotConnect = 12,
  HostNameNotResolved = 13,
  OperationCanceled = 14,
  RedirectFailed = 15,
  UnexpectedError = 16,
  AuthenticationCredentialsRequired = 17,
  ProxyAuthenticationRequired = 18,
};

// What a web resource request loads.
enum class ResourceContext : std::int32_t {
  All = 0,
  Document = 1,
  Stylesheet = 2,
  Image = 3,
  Media = 4,
  Font = 5,
  Script = 6,
  XmlHttpRequest = 7,
  Fetch = 8,
  TextTrack = 9,
  EventSource = 10,
  Websocket = 11,
  Manifest = 12,
  SignedExchange = 13,
  Ping = 14,
  CspViolationReport = 15,
  Other = 16,
};

// Why a download stopped before it completed.
enum class DownloadInterruptReason : std::int32_t {
  None = 0,
  FileFailed = 1,
  FileAccessDenied = 2,
  FileNoSpace = 3,
  FileNameTooLong = 4,
  FileTooLarge = 5,
  FileMalicious = 6,
  FileTransientError = 7,
  FileBlockedByPolicy = 8,
  FileSecurityCheckFailed = 9,
  FileTooShort = 10,
  FileHashMismatch = 11,
  NetworkFailed = 12,
  NetworkTimeout = 13,
  NetworkDisconnected = 14,
  NetworkServerDown = 15,
  NetworkInvalidRequest = 16,
  ServerFailed = 17,
  ServerNoRange = 18,
  ServerBadContent = 19,
  ServerUnauthorized = 20,
  ServerCertificateProblem = 21,
  ServerForbidden = 22,
  ServerUnexpectedResponse = 23,
  ServerContentLengthMismatch = 24,
  ServerCrossOriginRedirect = 25,
  UserCanceled = 26,
  UserShutdown = 27,
  UserPaused = 28,
  DownloadProcessCrashed = 29,
};

// What a page asks permission for.
enum class PermissionKind : std::int32_t {
  Unknown = 0,
  Microphone = 1,
  Camera = 2,
  Geolocation = 3,
  Notifications = 4,
  OtherSensors = 5,
  ClipboardRead = 6,
  MultipleAutomaticDownloads = 7,
  FileReadWrite = 8,
  Autoplay = 9,
  LocalFonts = 10,
  MidiSystemExclusiveMessages = 11,
  WindowManagement = 12,
  DurableStorage = 13,
};

// A download the engine reports to the `download` hook.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;
  // Requested: the proposed destination, which the hook may replace.
  // Finished: the destination when the download completed.
  std::optional<std::filesystem::path> destination;
  bool success = false;  // Finished
  // The backend's key for this download, the same on Requested, on the
  // operation and on Finished; none when the backend has none.
  std::optional<std::uint64_t> key;
  // Finished: why it stopped (None when it completed or no reason is known).
  DownloadInterruptReason reason = DownloadInterruptReason::None;
};

// Whether the engine loads addresses of `scheme` (lower case) itself. A
// page's navigation to any other scheme leaves the engine: the browser may
// hand it to another program (or take it in, as its own page shortcuts and
// the sign-in's callback); a frame's is refused.
bool engine_loads_scheme(std::string_view scheme);
// The same for an address, by its scheme.
bool engine_loads_address(std::string_view url);

// The framework-level hooks given when a content webview is built. Each is
// optional: an empty hook gives the engine's answer written beside it.
struct ContentHooks {
  // Optional; none: every navigation goes ahead. Main-frame navigations
  // only; one that leaves the engine comes with whether a press of the
  // user's pays for it (never for one the engine loads).
  std::function<NavigationDecision(const HostWebview&, const std::string& url, UserGesture gesture)> navigation;
  // Optional; none: every new window is denied.
  std::function<NewWindowDecision(const HostWebview&, const NewWindowRequest&)> new_window;
  // Optional; none: page loads are not reported.
  std::function<void(const HostWebview&, const PageLoad&)> page_load;
  // Optional; none: commits are not reported.
  std::function<void(const HostWebview&, const DocumentCommitted&)> committed;
  // Optional; none: every such download starts. Raised before the
  // download's own Requested; Cancel: the download never starts.
  std::function<NavigationDecision(const HostWebview&, const NavigationDownloaded&)> navigation_downloaded;
  // Optional; none: not reported. The navigation under way ends without a
  // commit: it was redirected to an address the engine does not load, which
  // was refused or handed to another program, or the user chose to stay on
  // the page that asked before it left. The webview keeps the document it
  // shows (`document`, empty when it has shown none).
  std::function<void(const HostWebview&, const std::string& document)> navigation_abandoned;
  // Optional; none: titles are not reported. `document_url` is the engine's
  // address of the document whose title it is, empty when the engine cannot
  // tell (a navigation is under way and the title is the old document's).
  std::function<void(const HostWebview&, const std::string& title, const std::string& document_url)> title_changed;
  // Optional; answers whether the download goes ahead (none: every download does).
  std::function<bool(const HostWebview&, DownloadEvent&)> download;
};

// How a content webview is made.
struct ContentWebviewConfig {
  std::string label;
  std::string url;
  std::string user_agent;
  // Scripts run at document creation, main frame only, in this order.
  std::vector<std::string> init_scripts;
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_id;
  // The private session the page browses in, by its number: the pages of one
  // session share their cookies, every kind of page storage, caches and
  // sign-ins, which the engine keeps in memory only and lets go of, all of
  // them, when the session ends (`Backend::end_private_session`). A page of
  // a session that has ended is refused. None: an ordinary page.
  std::optional<std::uint64_t> private_session;
  Bounds bounds;
  // False: made hidden (a tab opened behind the current one), shown later
  // by a show request.
  bool visible = true;
  // `url` is an address the browser kept (a restored, reopened, duplicated
  // or woken tab) and loads by itself: the document it leads to gets no
  // download of its own, as one a page went on to by itself does.
  bool kept_address = false;
  ContentHooks hooks;
};

struct NavigationCompleted {
  std::string url;
  bool success = true;
  // Unknown when none.
  WebErrorStatus web_error_status = WebErrorStatus::Unknown;
  std::uint64_t navigation_id = 0;
};

// The page's icon changed: its address, and for a page of an off-the-record
// profile the icon the page itself loaded, as base64 PNG, so nobody has to
// fetch it again outside that profile.
struct FaviconChange {
  std::string url;
  std::optional<std::string> png_base64;
};

// One download in the engine: progress, control and state changes.
class DownloadOperation {
 public:
  enum class State { InProgress, Interrupted, Completed };
  virtual ~DownloadOperation() = default;
  virtual std::string uri() const = 0;
  // The key its Requested and Finished events carry, when the backend has one.
  virtual std::optional<std::uint64_t> key() const { return std::nullopt; }
  virtual std::int64_t bytes_received() const = 0;
  virtual std::optional<std::int64_t> total_bytes() const = 0;
  virtual State state() const = 0;
  virtual DownloadInterruptReason interrupt_reason() const = 0;
  virtual Result<> pause() = 0;
  virtual Result<> resume() = 0;
  virtual Result<> cancel() = 0;
  // Adds a handler run on the main thread after every change of state.
  virtual void on_state_changed(std::function<void()> handler) = 0;
};

struct WebResourceRequest {
  std::string uri;
  std::string method = "GET";
  ResourceContext resource_context = ResourceContext::All;
  // The engine's request source kinds as bit flags.
  std::uint32_t source_kinds = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct WebResourceResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool operator==(const WebResourceResponse&) const = default;
};

enum class PermissionState { Default, Allow, Deny };

// Completes a permission request after its event handler has returned.
class PermissionDeferral {
 public:
  virtual ~PermissionDeferral() = default;
  // Only the first completion counts.
  virtual void complete(PermissionState state) = 0;
};

struct PermissionRequest {
  PermissionKind kind = PermissionKind::Unknown;
  std::string uri;
  bool user_initiated = false;
  // Whether the engine keeps the answer in the profile.
  bool saves_in_profile = true;
  // Set by a handler that answers at once.
  PermissionState state = PermissionState::Default;
  // Taken by a handler that answers later; left empty to answer at once.
  std::shared_ptr<PermissionDeferral> deferral;
  // Filled by the backend: makes the deferral for this request.
  std::function<std::shared_ptr<PermissionDeferral>()> make_deferral;
  std::shared_ptr<PermissionDeferral> defer() {
    if (!deferral && make_deferral) deferral = make_deferral();
    return deferral;
  }
};

struct WebMessage {
  std::string json;
  // The real URL of the document that sent it, from the engine.
  std::string source_url;
};

// Per-page engine switches that follow a site's stored decisions.
struct SiteSwitches {
  bool autoplay = false;        // media may start without a user gesture
  bool clipboard_read = false;  // scripts may read the clipboard and paste
  bool operator==(const SiteSwitches&) const = default;
};

struct ContextMenuRequest {
  LogicalPosition position;
  std::string page_url;
  std::string link_url;
  std::string source_url;  // image or media
  std::string selection;
  bool editable = false;
  bool handled = false;  // set by a handler that shows its own menu
};

// A step of the page's zoom that the user asked for in the page (a notch of
// the wheel with Ctrl held that no document of the page took). The browser
// keeps one zoom level for its window and steps it; the page alone keeps none.
enum class ZoomStep { In, Out };

// A search with the engine's own find in page.
struct FindTextRequest {
  std::string text;  // empty: end the search and take its highlights away
  bool case_sensitive = false;
  bool backward = false;
  // Start over at the first match; otherwise the same text again moves on
  // from the active match.
  bool new_search = false;
};

// What the engine's find answers: the matches and the 1-based position of
// the active one (0 when there is none).
struct FindTextResult {
  std::int32_t match_count = 0;
  std::int32_t active_match = 0;
  bool operator==(const FindTextResult&) const = default;
};

class EngineWebview {
 public:
  explicit EngineWebview(std::string label) : label_(std::move(label)) {}
  virtual ~EngineWebview() = default;
  EngineWebview(const EngineWebview&) = delete;
  EngineWebview& operator=(const EngineWebview&) = delete;

  const std::string& label() const { return label_; }

  // Handlers, all optional: several may be added for one event, they run in
  // order, and an event with none goes unheard (a permission request with
  // none stays at PermissionState::Default).
  void on_navigation_completed(std::function<void(const NavigationCompleted&)> h);
  // The first handler that answers wins; none answering leaves the request untouched.
  void on_web_resource_requested(
      std::function<std::optional<WebResourceResponse>(const WebResourceRequest&)> h);
  void on_favicon_changed(std::function<void(const FaviconChange&)> h);
  void on_audio_changed(std::function<void(bool playing, bool muted)> h);
  void on_download_starting(std::function<void(std::shared_ptr<DownloadOperation>)> h);
  void on_web_message(std::function<void(const WebMessage&)> h);
  void on_permission_requested(std::function<void(PermissionRequest&)> h);
  void on_context_menu_requested(std::function<void(ContextMenuRequest&)> h);
  void on_zoom_requested(std::function<void(ZoomStep)> h);

  // Calls on the engine.
  virtual Result<> set_muted(bool muted) = 0;
  virtual bool muted() const = 0;
  virtual bool audio_playing() const = 0;
  virtual Result<> reload() = 0;
  virtual Result<> stop() = 0;
  virtual Result<> go_back() = 0;
  virtual Result<> go_forward() = 0;
  virtual Result<> print() = 0;
  virtual Result<> open_devtools() = 0;
  // Resets (Default) or sets a stored permission of the profile for an origin.
  virtual Result<> set_permission_state(PermissionKind kind, const std::string& origin,
                                        PermissionState state) = 0;
  // Sets the page's switches; they hold until set again.
  virtual Result<> set_site_switches(const SiteSwitches& switches) = 0;
  // Forced dark: every page of this webview is told the colour scheme is
  // dark. The outcome reaches `done` on the main thread.
  virtual void set_forced_dark(std::function<void(Result<>)> done) = 0;
  // The engine's own find in page: every frame, and the documents no page
  // script can read (the PDF viewer's). The engine highlights the matches
  // and shows the active one. `done` runs once, on the main thread.
  virtual void find_text(const FindTextRequest& request, std::function<void(Result<FindTextResult>)> done) = 0;
  // Downloads `url` (named `file_name` when it is not empty) as the
  // browser's own request: a download of the page's that the site's
  // question held back, once the user allowed it.
  virtual Result<> download_url(const std::string& url, const std::string& file_name) = 0;
  // Closing a page asks it first, in three steps, none of which lets the
  // page go before the browser has decided:
  // - Whether the page would ask the user before it goes (a `beforeunload`
  //   handler that asks, in a frame the user has used). A page that shows
  //   a box of its own (an alert, a sign-in) answers false at once: the
  //   user's close answers that box. `done` runs at most once, on the main
  //   thread (possibly before this returns); a page that hangs may never
  //   answer, so callers bound their wait.
  virtual void probe_leave_question(std::function<void(bool asks)> done) = 0;
  // Puts the page's leave-page question to the user, with its tab: Close
  // when the user leaves, Stay when they stay. The page stays as it is
  // whatever the answer. `done` runs once, on the main thread; a webview
  // that goes before the answer answers Close (the user's close answered
  // the question).
  virtual void ask_to_close(std::function<void(CloseAnswer)> done) = 0;
  // The page goes: it is told it is unloaded (its `pagehide` and `unload`
  // handlers run, any question it would ask answered Leave, any box it
  // shows cancelled) before its webview closes. Only once the browser has
  // decided that it goes: nothing keeps it after this.
  virtual void let_go() = 0;
  // Whether a box of the page's own is up or waiting its turn (an alert, a
  // confirm, a prompt, a sign-in, its leave-page question): it belongs to
  // the tab, which shows it when the user comes to it.
  virtual bool shows_box() const = 0;

  // The user's own edits of the document on screen, in any of its frames:
  // text typed, deleted, cut, pasted or undone, an input method's text, a
  // drop, as the backend saw the user send them to this page (never as the
  // page says). A document that commits in its place starts unedited.
  void note_user_edit() { user_edited_ = true; }
  bool user_edited() const { return user_edited_; }
  // Whether the page may go with no one there to answer it (a tab released
  // in the background): Stay for a page the user has edited since its
  // document committed or that shows a box of its own (`may_go_unattended`),
  // and for one that would ask before it goes
  // (`probe_leave_question`; nothing is shown); Close otherwise. `done` runs
  // at most once, on the main thread (possibly before this returns); a page
  // that hangs may never answer, so callers bound their wait.
  void ask_to_release(std::function<void(CloseAnswer)> done);
  // Whether the page may go with no one there now: unedited, and no box of
  // its own up or waiting (the user has not seen it yet). The release looks
  // again in the step that closes the page, as either may come while the
  // page is asked.
  bool may_go_unattended() const { return !user_edited_ && !shows_box(); }

  // What the backend reports; each returns what the engine should do.
  // The window system delivered a press of the user's to this page.
  void raise_press(UserActivation::Clock::time_point at);
  // Whether a request made now could be paid for by a press, before the
  // backend knows its claim (asking the page for it may take a while).
  bool press_could_pay(UserActivation::Clock::time_point now) const;
  // Runs the navigation hook; a page-load start follows only a navigation
  // that goes ahead. One that leaves the engine takes the press its claim
  // allows (`UserActivation::take`).
  NavigationDecision raise_navigation_starting(const std::string& url, NavigationKind kind,
                                               const GestureClaim& claim, UserActivation::Clock::time_point now);
  void raise_navigation_completed(const NavigationCompleted& event);
  // Runs the new-window hook with the press its claim allows taken.
  NewWindowDecision raise_new_window(NewWindowRequest request, const GestureClaim& claim,
                                     UserActivation::Clock::time_point now);
  void raise_page_load(const PageLoad& load);
  // A new document ends the press of the one it replaced.
  void raise_committed(const DocumentCommitted& commit);
  NavigationDecision raise_navigation_downloaded(const NavigationDownloaded& download);
  // The navigation under way went no further (a redirect the hook
  // cancelled or that left the engine, or Stay on the page's leave-page
  // question): that navigation is over.
  void raise_navigation_abandoned();
  void raise_title_changed(const std::string& title, const std::string& document_url);
  void raise_favicon_changed(const FaviconChange& change);
  void raise_audio_changed(bool playing, bool muted);
  // Requested: answers whether it goes ahead, with the destination the hook
  // left. A download the page asks for beyond what its presses and its
  // document allow (`UserActivation::download_is_the_pages_own`) goes only
  // with the site's decision on automatic downloads, a permission request
  // raised here: an allow lets it go, a block refuses it, and while the user
  // is asked it is refused, to be downloaded again (`download_url`) if they
  // allow it.
  bool raise_download(DownloadEvent& event);
  // The download hook as it stands, for what a download reports later
  // (Finished): it is heard after this webview has gone, since a download
  // goes on after its tab closes.
  std::function<bool(DownloadEvent&)> download_reporter() const;
  void raise_download_starting(std::shared_ptr<DownloadOperation> operation);
  std::optional<WebResourceResponse> raise_web_resource_requested(const WebResourceRequest& r);
  void raise_web_message(const WebMessage& message);
  void raise_permission_requested(PermissionRequest& request);
  void raise_context_menu_requested(ContextMenuRequest& request);
  void raise_zoom_requested(ZoomStep step);

  // Set once by the framework when the webview is built.
  void set_hooks(ContentHooks hooks, std::function<HostWebview()> handle);
  // Set by the framework when the webview is built to load a kept address
  // (`ContentWebviewConfig::kept_address`): the backend's load of it, the
  // first navigation that starts, is no one's bringing.
  void expect_kept_load() { kept_load_expected_ = true; }

 private:
  // Whether a download the page asks for goes ahead (see raise_download).
  bool download_goes_ahead(const DownloadEvent& requested);

  std::string label_;
  bool user_edited_ = false;
  bool kept_load_expected_ = false;
  ContentHooks hooks_;
  UserActivation activation_;
  // The address of the document on screen, the requester of its downloads.
  std::string document_url_;
  // Downloads the user allowed after the site's question, each to go once.
  std::vector<std::string> allowed_downloads_;
  // Gone with the webview: a late answer to the site's question finds it so.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::function<HostWebview()> handle_;
  std::vector<std::function<void(const NavigationCompleted&)>> navigation_completed_;
  std::vector<std::function<std::optional<WebResourceResponse>(const WebResourceRequest&)>>
      web_resource_;
  std::vector<std::function<void(const FaviconChange&)>> favicon_;
  std::vector<std::function<void(bool, bool)>> audio_;
  std::vector<std::function<void(std::shared_ptr<DownloadOperation>)>> download_starting_;
  std::vector<std::function<void(const WebMessage&)>> web_message_;
  std::vector<std::function<void(PermissionRequest&)>> permission_;
  std::vector<std::function<void(ContextMenuRequest&)>> context_menu_;
  std::vector<std::function<void(ZoomStep)>> zoom_;
};

}  // namespace parvello::host
