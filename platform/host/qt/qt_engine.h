#pragma once
// A content webview's engine on Qt WebEngine: the calls the browser makes
// on the page, and the permission questions the page asks.

#include <QPointer>
#include <QUrl>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/engine.h"
#include "platform/host/qt/navigation_tracker.h"

namespace parvello::host::qt {

class ContentPage;

class QtEngine final : public EngineWebview {
 public:
  QtEngine(std::string label, QWebEngineView* view, BackendSink* sink)
      : EngineWebview(std::move(label)), view_(view), sink_(sink) {}
  ContentPage* page() const;
  QWebEngineView* view() const { return view_; }

  Result<> set_muted(bool muted) override;
  bool muted() const override;
  bool audio_playing() const override;
  Result<> reload() override;
  Result<> stop() override { return act(QWebEnginePage::Stop); }
  Result<> go_back() override;
  Result<> go_forward() override;
  // `asked` runs, with the address asked for, when a call here asks the page
  // for another document (a reload, or a step in its history to another
  // address, which may yet stay in this document: an entry it pushed).
  void on_document_asked(std::function<void(const QUrl&)> asked) { document_asked_ = std::move(asked); }
  // `refused` runs when the browser's own load of an address is refused
  // before it starts: no page comes of it.
  void on_load_refused(std::function<void()> refused) { load_refused_ = std::move(refused); }
  void load_refused() const {
    if (load_refused_) load_refused_();
  }
  Result<> print() override;
  Result<> open_devtools() override;
  Result<> download_url(const std::string& url, const std::string& file_name) override;
  Result<> set_permission_state(PermissionKind kind, const std::string& origin, PermissionState state) override;
  Result<> set_site_switches(const SiteSwitches& switches) override;
  void set_forced_dark(std::function<void(Result<>)> done) override;
  void find_text(const FindTextRequest& request, std::function<void(Result<FindTextResult>)> done) override;
  // The page's (ContentPage): a script in the page says whether it would
  // ask, the question is a box over it, and its going the engine's
  // RequestClose.
  void probe_leave_question(std::function<void(bool)> done) override;
  void ask_to_close(std::function<void(CloseAnswer)> done) override;
  void let_go() override;
  bool shows_box() const override;

  void nav_starting_id() { ++navigation_id_; }
  NavigationTracker& navigation() { return navigation_; }
  std::uint64_t navigation_id() const { return navigation_id_; }
  void ask_permission(const QUrl& origin, QWebEnginePage::Feature feature);
  void ask_file_access(QWebEngineFileSystemAccessRequest request);
  // The webview is going: its developer tools go with it.
  void closing();

 private:
  Result<> gone() const { return std::unexpected(Error("webview not found: " + label())); }
  Result<> act(QWebEnginePage::WebAction action);
  // Steps `step` (-1 or 1) in the page's history.
  Result<> go(int step);
  void ask(PermissionKind kind, const std::string& uri, std::function<void(PermissionState)> apply);

  QPointer<QWebEngineView> view_;
  BackendSink* sink_;
  QPointer<QWebEngineView> devtools_;
  std::uint64_t navigation_id_ = 0;
  NavigationTracker navigation_;
  bool dark_ = false;
  std::function<void(const QUrl&)> document_asked_;
  std::function<void()> load_refused_;
};

}  // namespace parvello::host::qt
