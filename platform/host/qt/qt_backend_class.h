#pragma once
// The desktop backend on Qt WebEngine: windows, their chrome pages and the
// content webviews placed over them. Everything here runs on the main
// thread except `wake`, which hops onto it.
//
// Private to this folder: qt_backend.cpp makes it and runs its loop,
// qt_backend_windows.cpp holds the windows, qt_backend_webviews.cpp the
// webviews and their scripts, qt_backend_services.cpp menus, dialogs, the
// clipboard and the desktop's opener.

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/qt/content_view.h"
#include "platform/host/qt/qt_backend.h"
#include "platform/host/qt/qt_download.h"
#include "platform/host/qt/qt_profiles.h"
#include "platform/host/qt/user_input.h"
#include "platform/host/qt/window_frame.h"

namespace parvello::host::qt {

class BridgeObject;
class FullscreenNotice;
class WindowKeys;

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
  Result<> move_content_webview(const std::string& label, const std::string& window_label) override;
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
  void end_private_session(std::uint64_t session) override;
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
  void content_fullscreen_requested(ContentView& webview, QWebEngineFullScreenRequest request) override;
  void content_document_step(const ContentView& webview, DocumentStep step) override;
  void content_key_taken(const ContentView& webview, const QString& key) override;

 private:
  using Frame = WindowFrame;
  struct Window {
    Frame* frame = nullptr;
    QWebEngineView* chrome = nullptr;
    BridgeObject* bridge = nullptr;
    double scale = 1;
    // The configured minimum size and how far it yields on a small screen.
    std::optional<QSize> min_size;
    QSize min_floor{0, 0};
    // The content view whose page shows an element full screen, and the
    // window's state before it when the window went full screen for it.
    std::optional<std::string> fullscreen_view;
    bool fullscreen_for_view = false;
    bool maximized_before = false;
    // Which site fills the screen and how to leave, above the page's view;
    // made at the first element full screen, a child of the frame.
    FullscreenNotice* notice = nullptr;
  };
  void download_requested(QWebEngineDownloadRequest* d);
  QWebEngineView* view_of(const std::string& label);
  Result<> run_script(const std::string& label, QWebEnginePage* page, const std::string& script,
                      std::function<void(Result<std::string>)> done);
  Result<Frame*> frame(const std::string& label);
  void fail_scripts(const std::string& label);
  void retire(const std::string& label, ContentView& c);
  void keyboard_to_chrome(const ContentView& c);
  // Has each content view a turn of the wheel went to look at its page's
  // zoom, before each event: the engine changes it between two.
  void notice_engine_zoom();
  // The engine of the content view holding `watched`; null outside one.
  QtEngine* engine_holding(QObject* watched);
  // Gives the page of the content view holding `watched` the user's press.
  void note_user_input(QObject* watched);
  // Marks the page of the content view holding `watched` as edited by the user.
  void note_user_edit(QObject* watched);
  void update_mask(Window& w);
  // Ends the element full screen in the window, if any: the view goes back
  // to its place and the window to its state before; `tell_page` when the
  // page did not end it itself.
  void end_element_fullscreen(Window& w, bool tell_page);
  // The full-screen view covers the whole window, the notice above it.
  void cover_window(Window& w, ContentView& view);

  // The user's presses among the events the window system delivers.
  UserPresses presses_;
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
  // The browser's keys at the level of its windows; the application owns it.
  WindowKeys* window_keys_ = nullptr;
  std::map<std::string, std::unique_ptr<ContentView>> contents_;
  // The content views a turn of the wheel with Ctrl held went to, whose
  // engine may zoom their page by itself (`notice_engine_zoom`).
  std::vector<QPointer<ContentView>> zoom_watched_;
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

}  // namespace parvello::host::qt
