#pragma once
// One content webview: its view, its page and its engine. It connects the
// page's and the view's signals itself and turns them into the engine's
// events; the little its backend needs to hear goes through `Owner`.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/backend.h"
#include "platform/host/qt/engine_zoom_watch.h"

namespace parvello::host::qt {

class ContentPage;
class QtEngine;

// What the page's documents did, for the keys typed into the view: the
// engine was asked for another document (a load, a reload, a step in the
// history), the browser's load of an address was refused before it
// started, a navigation's new document committed, the document on the
// screen moved to the address asked for instead (a step to an entry it
// pushed, a load of its address with another fragment), a document's first
// frame was drawn, a load ended with its document (at the address before,
// for a reload), or ended otherwise.
enum class DocumentStep { Asked, Refused, Committed, MovedWithin, Drawn, Loaded, LoadEnded };

class ContentView final : public QObject {
 public:
  class Owner {
   public:
    // The page's address changed.
    virtual void content_url_changed(const std::string& label, const std::string& url) = 0;
    // A right-click, before the browser is asked for its menu: `edit` holds
    // what the engine allows in the text field under it, none outside one.
    virtual void content_menu_opening(const ContentView& webview,
                                      std::optional<QWebEngineContextMenuRequest::EditFlags> edit) = 0;
    // The page asks to show one of its elements full screen, or to leave it.
    virtual void content_fullscreen_requested(ContentView& webview, QWebEngineFullScreenRequest request) = 0;
    // A step of the page's documents.
    virtual void content_document_step(const ContentView& webview, DocumentStep step) = 0;
    // The page cancelled a press with Ctrl or Meta, or with Alt alone, of
    // the key `key` (the DOM's `key`): it took it for itself.
    virtual void content_key_taken(const ContentView& webview, const QString& key) = 0;

   protected:
    ~Owner() = default;
  };

  // A hidden view over `frame`, its page in `profile`; its engine reports
  // to `sink`.
  ContentView(std::string window_label, const ContentWebviewConfig& config, QWidget* frame,
                 QWebEngineProfile* profile, BackendSink* sink, Owner& owner);
  ~ContentView() override;
  ContentView(const ContentView&) = delete;
  ContentView& operator=(const ContentView&) = delete;

  const std::string& label() const { return label_; }
  const std::string& window() const { return window_; }
  // The view now lies in another window (its widget's parent changed).
  void moved_to(std::string window_label) { window_ = std::move(window_label); }
  QWebEngineView* view() const { return view_; }
  ContentPage* page() const { return page_; }
  // None once retired.
  QtEngine* engine() const { return engine_.get(); }

  // The place the layout gives the view, in its window's logical pixels,
  // and the clip in physical pixels, with rounded corners of `radius` (none
  // shows the whole view). While the page shows an element full screen they
  // are kept for its end.
  void set_position(QPoint at);
  void set_size(QSize size);
  void set_clip(std::optional<Bounds> clip, double radius);

  // An element of the page full screen: the view covers `area` (its whole
  // window) above the other views, unclipped, until `end_fullscreen` puts
  // it back in its place; `end_fullscreen` also tells the page when the
  // page did not end it itself.
  void show_fullscreen(QRect area);
  void end_fullscreen(bool tell_page);
  bool fullscreen() const { return fullscreen_; }
  // The page's zoom factor, which the browser sets.
  void set_zoom(double factor);
  // A turn of the wheel with Ctrl held goes to the page: its documents have
  // it first, and one that none of them cancels, the engine answers by
  // zooming the page by itself (in whichever frame the turn was, and over a
  // document not yet on the screen, which the engine gives no input).
  void wheel_with_ctrl();
  // Whether the engine's zoom is looked for.
  bool watching_zoom() const { return zoom_watch_.watching(); }
  // Looks at the page's factor: each step the engine took asks the browser
  // for one step of its window's zoom, which sets the page to the window's
  // level again. The backend looks before each event while `watching_zoom`.
  void notice_engine_zoom();
  // The engine is asked for the document at `to`.
  void document_asked(const QUrl& to);
  // Follows the page's documents (the owner hears the same steps).
  void document_step(DocumentStep step);
  // The engine goes at once; the page may live on until Qt deletes it, so
  // it loses every way back to the engine first. Once is enough.
  void retire();

 private:
  void connect_page(bool off_the_record);
  // A navigation whose address the engine named ahead of its commit has
  // committed by the time of any later signal of the page: told before it.
  void catch_up_commit();
  void take_commit(const DocumentCommitted& committed);
  void connect_view();
  void apply_clip();

  std::string label_;
  std::string window_;
  Owner& owner_;
  QPointer<QWebEngineView> view_;
  QPointer<ContentPage> page_;
  std::unique_ptr<QtEngine> engine_;
  std::optional<Bounds> clip_;
  double clip_radius_ = 0;
  EngineZoomWatch zoom_watch_;
  QRect placed_;
  bool fullscreen_ = false;
  // The address the engine was last asked for, until a document commits or
  // the one on the screen moves there.
  std::optional<std::string> asked_to_;
};

}  // namespace parvello::host::qt
