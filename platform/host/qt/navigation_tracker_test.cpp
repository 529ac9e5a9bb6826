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
// change or a download the page starts.
struct Signal {
  enum class Kind { Request, Loading, AddressChange, Download } kind;
  std::string url;
  Type type = QWebEnginePage::NavigationTypeOther;
  Status status = QWebEngineLoadingInfo::LoadStartedStatus;
};

Signal request(std::string url, Type type) { return {Signal::Kind::Request, std::move(url), type}; }
Signal loading(std::string url, Status status) {
  return {Signal::Kind::Loading, std::move(url), QWebEnginePage::NavigationTypeOther, status};
}
Signal address(std::string url) { return {Signal::Kind::AddressChange, std::move(url)}; }
Signal download(std::string url) { return {Signal::Kind::Download, std::move(url)}; }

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
        const DocumentCommitted c = tracker.committed(QUrl(QString::fromStdString(s.url)));
        said.push_back((c.same_document ? "moved " : "committed ") + c.url);
        break;
      }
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
  EXPECT_FALSE(tracker.committed(away).same_document);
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
