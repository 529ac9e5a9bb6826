#pragma once
// A press of the user's in a page (a mouse button, a key, the end of a
// touch, as the window system delivered it) and what it may pay for. A page
// cannot make one up: what its scripts dispatch never reaches the window
// system.
//
// A press belongs to the document it was made in. It pays for one thing,
// the first that takes it: a popup or a hand-over of an address to another
// program. A navigation the page starts while its press is live keeps the
// press for its redirects, and no further: a new document starts with none,
// whatever the one before had. Only the page's main document hands over,
// never a frame, not even by navigating the top page.
//
// `EngineWebview` keeps one per content webview and is the only one that
// turns presses into a `UserGesture`; the backends tell it what they see.

#include <chrono>
#include <cstdint>
#include <optional>

namespace parvello::host {

// Whether what a page asks for follows the user's own input to it (a click
// or a key moments before), as the engine or the backend saw that input:
// never as the page says.
enum class UserGesture : std::uint8_t { Absent, Present };

// What the backend tells of a page's request that a press would pay for.
struct GestureClaim {
  // The engine's own word: the document that asks has the user's activation
  // (for a popup, the engine's `isUserInitiated`).
  bool engine_vouches = false;
  // A hand-over: the page's main document asked itself, after a press the
  // user made in it; false for a frame, also one that navigates the top page.
  bool main_document = false;
  // The address is where the navigation under way was redirected to (for a
  // hand-over, the page's).
  bool redirect = false;
};

// What a press pays for.
enum class PressUse : std::uint8_t { Popup, HandOver };

class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a press counts: the engine's own span for a gesture.
  static constexpr std::chrono::milliseconds kLifespan{5000};

  // The window system delivered a press to the page.
  void press(Clock::time_point at);
  // A navigation of the main frame goes ahead. One the page started while
  // its press is live keeps that press for its redirects; any other ends
  // what an earlier navigation kept. One of the browser's own (an address
  // it was sent to) may become a download: it lets one through.
  void navigation_started(Clock::time_point at, bool by_page);
  // The browser loads an address it kept by itself (a restored, reopened,
  // duplicated or woken tab): no one brought the document it leads to, so
  // that document starts with nothing, as one the page went on to by itself
  // does, whatever the view had before.
  void kept_load_started();
  // A new document replaced the page's: its press, what a navigation kept
  // and what its downloads used are gone.
  void document_committed();

  // Whether a request made now could be paid for (by a live press, or by
  // the one the navigation under way keeps), before its claim is known.
  bool could_pay(Clock::time_point now) const;
  // The one way a press pays: Present at most once per press, for the first
  // popup or hand-over whose claim holds; Absent leaves the press as it was.
  UserGesture take(PressUse use, const GestureClaim& claim, Clock::time_point now);

  // A download the page asks for is its own, with no question to the site,
  // when a press of the user's in the document (however long ago) or a
  // navigation of the browser's own came since its last download: each lets
  // one through; or when it is the document's first and the user or the
  // browser brought the document (a press in the one before, an address
  // the browser was sent to, the view's first document unless it loads a
  // kept address). It is counted then.
  // A document a page went on to by itself inherits what was used, so a
  // page that downloads and loads itself again gets one download, not one
  // per load. Any other is the site's to allow (automatic downloads).
  bool download_is_the_pages_own();

 private:
  bool live(Clock::time_point now) const;

  std::optional<Clock::time_point> pressed_at_;
  bool spent_ = false;
  // The navigation under way keeps the press for its redirects.
  bool kept_ = false;
  // A press or a navigation of the browser's own lets one download through.
  bool download_allowed_ = false;
  // The page has started a download since the user or the browser last
  // brought a document.
  bool downloaded_ = false;
  // A press, or a navigation of the browser's own, since the last commit:
  // the next document starts with its first download.
  bool next_document_fresh_ = true;
};

}  // namespace parvello::host
