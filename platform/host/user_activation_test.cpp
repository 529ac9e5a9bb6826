#include "platform/host/user_activation.h"

#include <gtest/gtest.h>

#include "platform/host/engine.h"

namespace parvello::host {
namespace {

using namespace std::chrono_literals;
using Clock = UserActivation::Clock;

constexpr GestureClaim kPopup{true, false, false};
constexpr GestureClaim kMainDocument{true, true, false};
constexpr GestureClaim kRedirect{true, true, true};

const Clock::time_point t0{1000s};

TEST(UserActivation, APressPaysForOneThingWithinItsLifespan) {
  UserActivation activation;
  EXPECT_EQ(activation.take(PressUse::Popup, kPopup, t0), UserGesture::Absent) << "no press yet";
  EXPECT_FALSE(activation.could_pay(t0));

  activation.press(t0);
  EXPECT_TRUE(activation.could_pay(t0 + UserActivation::kLifespan));
  EXPECT_FALSE(activation.could_pay(t0 + UserActivation::kLifespan + 1ms)) << "too old";
  EXPECT_FALSE(activation.could_pay(t0 - 1ms)) << "before the press";
  EXPECT_EQ(activation.take(PressUse::HandOver, kMainDocument, t0 + UserActivation::kLifespan + 1ms),
            UserGesture::Absent);

  // One press, one thing: a popup or a hand-over, never both, nor two.
  for (const PressUse first : {PressUse::Popup, PressUse::HandOver}) {
    for (const PressUse second : {PressUse::Popup, PressUse::HandOver}) {
      UserActivation once;
      once.press(t0);
      const GestureClaim& a = first == PressUse::Popup ? kPopup : kMainDocument;
      const GestureClaim& b = second == PressUse::Popup ? kPopup : kMainDocument;
      EXPECT_EQ(once.take(first, a, t0 + 1s), UserGesture::Present);
      EXPECT_EQ(once.take(second, b, t0 + 2s), UserGesture::Absent);
      EXPECT_FALSE(once.could_pay(t0 + 2s));
      // The next press pays again.
      once.press(t0 + 3s);
      EXPECT_EQ(once.take(second, b, t0 + 4s), UserGesture::Present);
    }
  }
}

TEST(UserActivation, OnlyWhatTheEngineAndTheMainDocumentVouchForIsPaid) {
  UserActivation activation;
  activation.press(t0);
  // The engine says the asking document has no activation: nothing is paid,
  // and the press stays for what does.
  EXPECT_EQ(activation.take(PressUse::Popup, GestureClaim{}, t0 + 1s), UserGesture::Absent);
  // A frame hands nothing over, also through the top page; its popup is paid.
  const GestureClaim frame{true, false, false};
  EXPECT_EQ(activation.take(PressUse::HandOver, frame, t0 + 1s), UserGesture::Absent);
  EXPECT_EQ(activation.take(PressUse::Popup, frame, t0 + 1s), UserGesture::Present);
}

TEST(UserActivation, ANewDocumentStartsWithNoPress) {
  UserActivation activation;
  activation.press(t0);
  activation.navigation_started(t0 + 1s, true);
  activation.document_committed();
  EXPECT_FALSE(activation.could_pay(t0 + 1s));
  EXPECT_EQ(activation.take(PressUse::HandOver, kMainDocument, t0 + 1s), UserGesture::Absent);
  EXPECT_EQ(activation.take(PressUse::HandOver, kRedirect, t0 + 1s), UserGesture::Absent);
  EXPECT_EQ(activation.take(PressUse::Popup, kPopup, t0 + 1s), UserGesture::Absent);
  // Its own press pays.
  activation.press(t0 + 2s);
  EXPECT_EQ(activation.take(PressUse::HandOver, kMainDocument, t0 + 2s), UserGesture::Present);
}

TEST(UserActivation, TheNavigationAPressStartedKeepsItThroughItsRedirectsOnly) {
  // The page's navigation that a live press started keeps the press for a
  // redirect however late the server answers, once.
  UserActivation activation;
  activation.press(t0);
  activation.navigation_started(t0 + 1s, true);
  EXPECT_TRUE(activation.could_pay(t0 + 60s));
  EXPECT_EQ(activation.take(PressUse::HandOver, kRedirect, t0 + 60s), UserGesture::Present);
  EXPECT_EQ(activation.take(PressUse::HandOver, kRedirect, t0 + 60s), UserGesture::Absent);

  struct Row {
    const char* what;
    bool by_page;
    std::chrono::seconds started;
  };
  for (const Row& row : {
           // A navigation of the browser's own (an address typed after the
           // press) keeps nothing of the page's.
           Row{"the browser's own navigation", false, 1s},
           // One the page started after its press had run out keeps nothing.
           Row{"a navigation after the press ran out", true, 6s},
       }) {
    UserActivation unkept;
    unkept.press(t0);
    unkept.navigation_started(t0 + row.started, row.by_page);
    EXPECT_EQ(unkept.take(PressUse::HandOver, kRedirect, t0 + 7s), UserGesture::Absent) << row.what;
  }

  // A redirect's hop keeps what the navigation kept; a navigation of the
  // browser's own ends it.
  UserActivation hops;
  hops.press(t0);
  hops.navigation_started(t0 + 1s, true);
  hops.navigation_started(t0 + 8s, true);
  EXPECT_TRUE(hops.could_pay(t0 + 9s));
  hops.navigation_started(t0 + 9s, false);
  EXPECT_FALSE(hops.could_pay(t0 + 9s));

  // A navigation started before the press is not the press's.
  UserActivation before;
  before.navigation_started(t0, true);
  before.press(t0 + 1s);
  EXPECT_EQ(before.take(PressUse::HandOver, kRedirect, t0 + 2s), UserGesture::Absent);
}

// A document's first download is its own, and so is one after each press
// or navigation of the browser's own; any other is the site's to allow.
TEST(UserActivation, DownloadsThePageStartsOnItsOwnAreCounted) {
  UserActivation activation;
  EXPECT_TRUE(activation.download_is_the_pages_own()) << "the document's first";
  EXPECT_FALSE(activation.download_is_the_pages_own());
  EXPECT_FALSE(activation.download_is_the_pages_own());
  // A press lets one more through, however long ago it was made (a press
  // that paid for a popup too); two presses before a download let one.
  activation.press(t0);
  EXPECT_EQ(activation.take(PressUse::Popup, kPopup, t0), UserGesture::Present);
  activation.press(t0 + 1s);
  EXPECT_TRUE(activation.download_is_the_pages_own());
  EXPECT_FALSE(activation.download_is_the_pages_own());
  // An address the browser was sent to may become a download; the page's
  // own navigation lets nothing through.
  activation.navigation_started(t0 + 2s, true);
  EXPECT_FALSE(activation.download_is_the_pages_own());
  activation.navigation_started(t0 + 3s, false);
  EXPECT_TRUE(activation.download_is_the_pages_own());
  EXPECT_FALSE(activation.download_is_the_pages_own());
  // A new document the user brought starts afresh: its first is its own,
  // and nothing of the document before carries over.
  activation.press(t0 + 4s);
  activation.document_committed();
  EXPECT_TRUE(activation.download_is_the_pages_own());
  EXPECT_FALSE(activation.download_is_the_pages_own());
}

// A page that downloads and then loads a page by itself, again and again,
// gets one download, not one per load; a press or an address the browser
// was sent to gives the next document its first again.
TEST(UserActivation, APageThatLoadsItselfAgainGetsNoFreshDownload) {
  UserActivation activation;
  activation.navigation_started(t0, false);
  activation.document_committed();
  EXPECT_TRUE(activation.download_is_the_pages_own());
  for (int load = 0; load < 3; ++load) {
    activation.navigation_started(t0, true);
    activation.document_committed();
    EXPECT_FALSE(activation.download_is_the_pages_own()) << "load " << load;
  }
  // The first load of a document the page went to itself, before it had
  // downloaded anything, still has its first.
  UserActivation unused;
  unused.navigation_started(t0, true);
  unused.document_committed();
  EXPECT_TRUE(unused.download_is_the_pages_own());

  activation.navigation_started(t0 + 1s, false);
  activation.document_committed();
  EXPECT_TRUE(activation.download_is_the_pages_own()) << "an address the browser was sent to";
  activation.press(t0 + 2s);
  activation.navigation_started(t0 + 2s, true);
  activation.document_committed();
  EXPECT_TRUE(activation.download_is_the_pages_own()) << "a link the user pressed";
  activation.navigation_started(t0 + 3s, true);
  activation.document_committed();
  EXPECT_FALSE(activation.download_is_the_pages_own()) << "the page went on by itself";
}

// A kept address the browser loads by itself (a restored, reopened or
// duplicated tab) brings no one's document: its page starts with nothing,
// through its redirects and its own later loads, until a press.
TEST(UserActivation, AKeptAddressLoadedByTheBrowserBringsNoDownload) {
  UserActivation activation;
  activation.press(t0);
  activation.kept_load_started();
  activation.navigation_started(t0 + 1s, true);  // its redirect
  activation.document_committed();
  EXPECT_FALSE(activation.download_is_the_pages_own()) << "the first its page starts as it loads";
  activation.navigation_started(t0 + 2s, true);
  activation.document_committed();
  EXPECT_FALSE(activation.download_is_the_pages_own()) << "the page went on by itself";
  activation.press(t0 + 3s);
  EXPECT_TRUE(activation.download_is_the_pages_own()) << "after a press";
  EXPECT_FALSE(activation.download_is_the_pages_own());
  // An address the user chose afterwards brings its document its first.
  activation.navigation_started(t0 + 4s, false);
  activation.document_committed();
  EXPECT_TRUE(activation.download_is_the_pages_own());
}

TEST(EngineScheme, TheEngineLoadsOnlyItsOwnSchemes) {
  for (const char* scheme : {"http", "https", "about", "data", "blob", "file", "filesystem"}) {
    EXPECT_TRUE(engine_loads_scheme(scheme)) << scheme;
  }
  // These would leave the engine.
  for (const char* scheme : {"parvello", "mailto", "tel", "steam", "javascript-x", "", "HTTP"}) {
    EXPECT_FALSE(engine_loads_scheme(scheme)) << scheme;
  }
  EXPECT_TRUE(engine_loads_address("https://a.test/mailto:x"));
  EXPECT_FALSE(engine_loads_address("mailto:x@a.test?body=https://a.test/"));
  EXPECT_FALSE(engine_loads_address("no scheme"));
}

}  // namespace
}  // namespace parvello::host
