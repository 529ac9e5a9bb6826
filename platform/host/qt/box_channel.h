#pragma once
// How a page's alert, confirm and prompt reach their box without holding
// the browser. Qt 6.4 answers those only by returning from the page's call,
// on the one thread every page and the interface are served from: a box
// waited for there (an event loop of its own) stops every page and the
// interface until it is answered. So every frame of a content page gets its
// own `alert`, `confirm` and `prompt` (`box_script`): each first asks the
// engine whether the frame may show a box at all (a confirm carrying a
// marker, which the page answers at once), then waits in a synchronous
// request to the scheme `parvello-box` that only the page's own frame
// blocks on, while the browser goes on. The page's box answers that request
// when the user answers it (or the tab closes).
//
// The request's host is the page's own unguessable id; its path names the
// kind; its query the asking frame's one-time mark and the page's words.
//
// The same script gives the page's frames their part in asking whether the
// page would ask before it goes (`leave_probe_script`): the main frame asks
// the frames of other sites, out of reach of any script run in it, by
// messages, and sends their combined answer to `parvello-box://{id}/leave`
// with the probe's token (`leave_answer_of`). The id routes the answer to
// its page alone, and the page takes only the answer carrying the token of
// the probe it waits on: a page can only answer for itself.

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace parvello::host::qt {

class ContentPage;

inline constexpr const char* kBoxScheme = "parvello-box";

// Registers the scheme; before the application object exists.
void register_box_scheme();

// What one box request asks for.
struct BoxRequest {
  QString kind;     // "alert", "confirm" or "prompt"
  QString mark;     // the frame's one-time mark, from its marked confirm
  QString message;  // the page's words
  QString value;    // a prompt's default answer
};

class BoxChannel final : public QWebEngineUrlSchemeHandler {
 public:
  // The one channel of the program (a child of the application object).
  static BoxChannel& instance();
  // Serves the scheme in `profile` (once per profile).
  void serve(QWebEngineProfile* profile);
  // A page's id for its script; it is forgotten with the page.
  QString enrol(ContentPage* page);
  // The marker a frame's confirm carries to ask whether it may show a box:
  // a secret of this run, so no page's own confirm reads as one.
  const QString& marker() const { return marker_; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  BoxChannel();
  QHash<QString, QPointer<ContentPage>> pages_;
  QString marker_;
};

// The script that gives every frame of the page with this id its own
// alert, confirm and prompt (the page's own world, at document creation).
QString box_script(const QString& page_id, const QString& marker);

// Run in a page's main frame (its own world) with a fresh token
// (`leave_token`): true when a frame it reaches would ask before the page
// goes, false when no frame would, "waits" when frames it cannot reach
// answer through the channel.
QString leave_probe_script(const QString& token);
QString leave_token();

// A page's combined answer to a leave-page probe.
struct LeaveAnswer {
  QString probe;  // the probe's token
  bool asks = false;
};
// Reads it from its request's address; none when it is no such answer.
std::optional<LeaveAnswer> leave_answer_of(const QUrl& url);

// Reads a box request's kind, mark and words from its address; none when
// it is no box request.
std::optional<BoxRequest> box_request_of(const QUrl& url);

}  // namespace parvello::host::qt
