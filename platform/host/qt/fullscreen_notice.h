#pragma once
// What a browser window shows as a page's element fills the screen: which
// site asked (the asking document's host, never the page's title or words)
// and that Escape leaves, at the top of the screen, long enough to read,
// then gone; shown again at each entry.
//
// It is a native window of its own inside the browser window, so that
// nothing the page draws can lie over it: the window system clips every
// view of the browser window, the full-screen page's included, around it.
// That window carries the notice's words as its name.

#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>

namespace parvello::host::qt {

// How long the notice stays once shown.
inline constexpr std::chrono::milliseconds kFullscreenNoticeShownFor{5000};

// The notice's two parts: the site's lead ("{site} is full screen", "This
// page is full screen" for a page without a host) and how to leave.
struct FullscreenNoticeText {
  QString lead;
  QString leave;
  // Both, as one sentence each: the notice window's name.
  QString whole() const;
};
FullscreenNoticeText fullscreen_notice_text(const std::string& site);

// The site the notice names when the document at `asking_origin` (as the
// engine names the requester's origin) fills the screen in the page at
// `page_url`: the asking origin's host, also inside a blob: address; for a
// document whose address has no host (a frame of about:blank or
// about:srcdoc that its page filled, whose origin is the page's, or an
// opaque data: one), the page's own site. Empty only when neither has one.
std::string fullscreen_site(const std::string& asking_origin, const std::string& page_url);

class FullscreenNotice final : public QWidget {
 public:
  // Hidden over `frame`, the browser window.
  explicit FullscreenNotice(QWidget* frame);

  // Shows the notice for `site` (the host with a port of its own, as
  // `fullscreen_site` gives it; empty for a page without one) for
  // `kFullscreenNoticeShownFor`, starting its time afresh.
  void show_for(const std::string& site);
  // Puts it back at the top of the window, in the middle, above every view
  // (the window's size changed, or a view was raised).
  void place();
  // Gone at once (the full screen ended).
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FullscreenNoticeText text_;
  QString lead_shown_;
  QTimer timer_;
};

}  // namespace parvello::host::qt
