// The navigation tracker on the engine's signals in the order the engine
// gives them: which navigation is the backend's own load of an address, and
// which change of the page's address is a navigation's commit.
#include "platform/host/qt/navigation_tracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parvello::host::qt {
namespace {

using Type = QWebEnginePage::NavigationType;
using Status = QWebEngineLoadingInfo::LoadStatus;

// One signal: a navigation request of its type, a load status, an address
// change with the history's current entry then, a download the page starts,
// or any later signal of the page with the history's current entry.
struct Signal {
  enum class Kind { Request, Loading, AddressChange, Download, Later } kind;
  std::string url;
  Type type = QWebEnginePage::NavigationTypeOther;
  Status status = QWebEngineLoadingInfo::LoadStartedStatus;
  std::string entry;
};

Signal request(std::string url, Type type) { return {Signal::Kind::Request, std::move(url), type, {}, {}}; }
Signal loading(std::string url, Status status) {
  return {Signal::Kind::Loading, std::move(url), QWebEnginePage::NavigationTypeOther, status, {}};
}
// An address change as a commit or a move makes it: the history's current
// entry is at the new address.
Signal address(std::string url) {
  return {Signal::Kind::AddressChange, url, QWebEnginePage::NavigationTypeOther, {}, url};
}
// The engine names the address of a load while the history's current entry
// is still `entry` (empty in a new page).
Signal named_ahead(std::string url, std::string entry) {
  return {Signal::Kind::AddressChange, std::move(url), QWebEnginePage::NavigationTypeOther, {}, std::move(entry)};
}
Signal later(std::string entry) { return {Signal::Kind::Later, {}, {}, {}, std::move(entry)}; }
Signal download(std::string url) { return {Signal::Kind::Download, std::move(url), {}, {}, {}}; }

// What the tracker said, one word per request, address change and download.
std::vector<std::string> run(const std::vector<Signal>& steps) {
  NavigationTracker tracker;
  std::vector<std::string> said;
  for (const Signal& s : steps) {
    switch (s.kind) {
      case Signal::Kind::Request:
        said.push_back(NavigationTracker::kind_of(s.type) == NavigationKind::AddressLoad ? "load" : "other");
        tracker.going_ahead(QUrl(QString::fromStdString(s.url)), s.type);
        break;
      case Signal::Kind::Loading: tracker.loading_changed(s.status, QUrl(QString::fromStdString(s.url))); break;
      case Signal::Kind::AddressChange: {
        const auto c = tracker.committed(QUrl(QString::fromStdString(s.url)), QUrl(QString::fromStdString(s.entry)));
        if (!c) said.push_back("ahead " + s.url);
        else said.push_back((c->same_document ? "moved " : "committed ") + c->url);
        break;
      }
      case Signal::Kind::Later:
        if (auto c = tracker.caught_up(QUrl(QString::fromStdString(s.entry)))) said.push_back("committed " + c->url);
        break;
      case Signal::Kind::Download:
        said.push_back(tracker.answered_by_download(QUrl(QString::fromStdString(s.url))) ? "answer " + s.url
                                                                                           : "download " + s.url);
        break;
    }
  }
  return said;
}

constexpr Status kStarted = QWebEngineLoadingInfo::LoadStartedStatus;
constexpr Status kSucceeded = QWebEngineLoadingInfo::LoadSucceededStatus;
constexpr Status kStopped = QWebEngineLoadingInfo::LoadStoppedStatus;
constexpr Status kFailed = QWebEngineLoadingInfo::LoadFailedStatus;

TEST(NavigationTracker, TellsTheBackendsOwnLoadsAndWhatCommitted) {
  const std::string a = "http://a.test/a", b = "http://a.test/b";
  struct Case {
    const char* what;
    std::vector<Signal> steps;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"an address the backend loads",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted), address(a), loading(a, kSucceeded)},
       {"load", "committed " + a}},
      {"a script's navigation, a link, a form: committed only when its address comes",
       {request(b, QWebEnginePage::NavigationTypeLinkClicked), loading(b, kStarted),
        request(b, QWebEnginePage::NavigationTypeFormSubmitted), address(b)},
       {"other", "other", "committed " + b}},
      {"a server redirect commits at its target",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted),
        request(b, QWebEnginePage::NavigationTypeRedirect), address(b)},
       {"load", "other", "committed " + b}},
      {"pushState, replaceState and a fragment while nothing loads",
       {address("http://a.test/pushed"), address("http://a.test/replaced"), address("http://a.test/replaced#f")},
       {"moved http://a.test/pushed", "moved http://a.test/replaced", "moved http://a.test/replaced#f"}},
      {"the document on screen moves while a navigation is in flight",
       {request(b, QWebEnginePage::NavigationTypeLinkClicked), loading(b, kStarted), address("http://a.test/a#x"),
        address(b)},
       {"other", "moved http://a.test/a#x", "committed " + b}},
      {"about:blank passes no request; its load starts it",
       {loading("about:blank", kStarted), address("about:blank")}, {"committed about:blank"}},
      {"a failed navigation commits the engine's error page at its address before it fails",
       {request(b, QWebEnginePage::NavigationTypeLinkClicked), loading(b, kStarted), address(b), loading(b, kFailed)},
       {"other", "committed " + b}},
      // The toolbar's back and reload come with the same types as the page's
      // own history.back() and location.reload() (a redirect): none of them
      // is a load of an address, whoever asked, and however often a step the
      // toolbar asked for stayed within the document or was cancelled.
      {"back, forward and reload, the toolbar's and the page's alike",
       {request(a, QWebEnginePage::NavigationTypeBackForward), address(a), loading(a, kSucceeded),
        request(a, QWebEnginePage::NavigationTypeReload), loading(a, kStopped),
        request(b, QWebEnginePage::NavigationTypeBackForward), address(b),
        request(b, QWebEnginePage::NavigationTypeRedirect), loading(b, kSucceeded)},
       {"other", "committed " + a, "other", "other", "committed " + b, "other"}},
      // The engine ends the load before the download starts.
      {"a navigation whose answer is a download, after a redirect; the page's own downloads are not",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted),
        request(b, QWebEnginePage::NavigationTypeRedirect), loading(b, kStopped), download(b), download(b),
        address(a), download(a)},
       {"load", "other", "answer " + b, "download " + b, "moved " + a, "download " + a}},
      {"a typed load that cut a pending one short: the engine ends the old load under the new address",
       {request(b, QWebEnginePage::NavigationTypeLinkClicked), loading(b, kStarted),
        request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStopped), address(a)},
       {"other", "load", "committed " + a}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.said) << c.what;
}

// The engine may name the address of a load it started before anything
// answered, and then says nothing more at its commit: that naming is no
// commit (a tab a page opened would show the page's address over a blank
// page, also after an empty answer), and the commit shows on the first
// signal after the history's current entry has reached the address.
TEST(NavigationTracker, AnAddressNamedAheadOfItsCommitIsNoCommit) {
  const std::string a = "http://a.test/a", b = "http://b.test/b";
  struct Case {
    const char* what;
    std::vector<Signal> steps;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"a new page's load: committed once the history holds it, before the load ends",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted), named_ahead(a, ""), later(""),
        later(a), later(a), loading(a, kSucceeded)},
       {"load", "ahead " + a, "committed " + a}},
      {"an empty answer: the load ends and nothing ever committed",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted), named_ahead(a, ""), later(""),
        loading(a, kStopped), later("")},
       {"load", "ahead " + a}},
      {"a load from a page on screen, redirected: it commits where the redirect led",
       {request(b, QWebEnginePage::NavigationTypeTyped), loading(b, kStarted), named_ahead(b, a),
        request(a + "?to", QWebEnginePage::NavigationTypeRedirect), named_ahead(a + "?to", a), later(a),
        later(a + "?to")},
       {"load", "ahead " + b, "other", "ahead " + a + "?to", "committed " + a + "?to"}},
      {"the next navigation starts afresh: the history reaching the old address is no commit",
       {request(a, QWebEnginePage::NavigationTypeTyped), loading(a, kStarted), named_ahead(a, ""),
        loading(a, kStopped), request(b, QWebEnginePage::NavigationTypeLinkClicked), loading(b, kStarted),
        later(b), address(b)},
       {"load", "ahead " + a, "other", "committed " + b}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.said) << c.what;
}

// The document on screen when a navigation's answer becomes a download is
// the last that committed or moved, never the address the engine named ahead
// of a commit that never came: none in a new page, the page before in one
// that showed a page.
TEST(NavigationTracker, TheDocumentOnScreenIsNoAddressNamedAheadOfItsCommit) {
  const QUrl page("http://a.test/page"), file("http://b.test/file.bin"), moved("http://b.test/file.bin?to");
  const auto typed = QWebEnginePage::NavigationTypeTyped;
  NavigationTracker fresh;
  fresh.going_ahead(file, typed);
  fresh.loading_changed(kStarted, file);
  EXPECT_EQ(fresh.committed(file, QUrl()), std::nullopt);
  fresh.loading_changed(kStopped, file);
  EXPECT_TRUE(fresh.answered_by_download(file));
  EXPECT_EQ(fresh.document(), QUrl()) << "a new page";

  NavigationTracker shown;
  shown.going_ahead(page, typed);
  ASSERT_TRUE(shown.committed(page, page));
  ASSERT_TRUE(shown.committed(QUrl("http://a.test/page#x"), page));
  shown.going_ahead(file, typed);
  EXPECT_EQ(shown.committed(file, page), std::nullopt);
  shown.going_ahead(moved, QWebEnginePage::NavigationTypeRedirect);
  EXPECT_EQ(shown.committed(moved, page), std::nullopt);
  EXPECT_EQ(shown.caught_up(page), std::nullopt);
  EXPECT_TRUE(shown.answered_by_download(moved));
  EXPECT_EQ(shown.document(), QUrl("http://a.test/page#x")) << "the page on screen, moved within itself";
}

// The navigation in flight is the one asked for through all its redirects,
// also to another site, and no longer once its document commits: a press
// that started it pays for the address its last redirect leads to.
TEST(NavigationTracker, ANavigationIsTheOneAskedForThroughEveryRedirect) {
  const QUrl clicked("http://a.test/redir?to=/redir?to=mailto:x@y.test");
  const QUrl once("http://a.test/redir?to=mailto:x@y.test");
  const QUrl away("http://b.test/redir?to=webcal://c.test/cal");
  NavigationTracker tracker;
  EXPECT_EQ(tracker.asked_for(), std::nullopt);
  tracker.going_ahead(clicked, QWebEnginePage::NavigationTypeLinkClicked);
  tracker.loading_changed(QWebEngineLoadingInfo::LoadStartedStatus, clicked);
  tracker.going_ahead(once, QWebEnginePage::NavigationTypeRedirect);
  EXPECT_EQ(tracker.asked_for(), clicked) << "after one redirect";
  tracker.going_ahead(away, QWebEnginePage::NavigationTypeRedirect);
  EXPECT_EQ(tracker.asked_for(), clicked) << "after a second redirect, to another site";
  EXPECT_EQ(tracker.in_flight(), away);
  // It commits where its redirects led: the next document starts with none.
  tracker.loading_changed(QWebEngineLoadingInfo::LoadStartedStatus, away);
  EXPECT_FALSE(tracker.committed(away, away)->same_document);
  EXPECT_EQ(tracker.asked_for(), std::nullopt);
  // A navigation of its own is asked for at its own address.
  tracker.going_ahead(clicked, QWebEnginePage::NavigationTypeLinkClicked);
  tracker.going_ahead(once, QWebEnginePage::NavigationTypeFormSubmitted);
  EXPECT_EQ(tracker.asked_for(), once);
  tracker.loading_changed(QWebEngineLoadingInfo::LoadStartedStatus, QUrl("about:blank"));
  EXPECT_EQ(tracker.asked_for(), QUrl("about:blank")) << "a load that passed no request";
}

// How a load ended: a server's answer with an HTTP error status (a 404 page)
// is a document that loaded; only the engine's own failure failed.
TEST(NavigationTracker, TellsHowALoadEnded) {
  using Domain = QWebEngineLoadingInfo::ErrorDomain;
  struct Case {
    Status status;
    Domain domain;
    LoadEnd end;
  };
  const Case cases[] = {
      {kSucceeded, QWebEngineLoadingInfo::NoErrorDomain, LoadEnd::Loaded},
      {kSucceeded, QWebEngineLoadingInfo::HttpStatusCodeDomain, LoadEnd::Loaded},
      {kStopped, QWebEngineLoadingInfo::InternalErrorDomain, LoadEnd::Stopped},
      {kStopped, QWebEngineLoadingInfo::ConnectionErrorDomain, LoadEnd::Stopped},
      {kFailed, QWebEngineLoadingInfo::HttpStatusCodeDomain, LoadEnd::Loaded},
      {kFailed, QWebEngineLoadingInfo::ConnectionErrorDomain, LoadEnd::Failed},
      {kFailed, QWebEngineLoadingInfo::CertificateErrorDomain, LoadEnd::Failed},
      {kFailed, QWebEngineLoadingInfo::DnsErrorDomain, LoadEnd::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NavigationTracker::end_of(c.status, c.domain), c.end) << c.status << " " << c.domain;
  }
}

}  // namespace
}  // namespace parvello::host::qt
