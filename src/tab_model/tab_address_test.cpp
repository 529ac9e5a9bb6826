// What a tab shows and keeps as its address, step by step: a page's address
// is shown and kept only once its document commits, an answer that becomes
// a download never commits, and a load the browser started by itself of an
// address the tab kept never downloads.
#include "src/tab_model/tab_address.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/tab_model/browser_state.h"

namespace parvello {
namespace {

const TabTarget kNewTab = TabTarget::internal(InternalRoute::NewTab);
const std::string kPage = "https://page.example/";
const std::string kFile = "https://files.example/again.bin";

struct Step {
  const char* what;
  std::function<void(TabRecord&)> act;
  std::string url;                  // where the tab is or loads
  std::string shown;                // what the interface shows
  std::optional<std::string> kept;  // what the session and the closed list keep
};

void run(const char* what, TabRecord tab, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    s.act(tab);
    EXPECT_EQ(tab.url, s.url) << what << ": " << s.what;
    EXPECT_EQ(shown_address(tab), s.shown) << what << ": " << s.what;
    EXPECT_EQ(kept_address(tab), s.kept) << what << ": " << s.what;
  }
}

TabRecord fresh() { return TabRecord{}; }
TabRecord at(const TabTarget& target) {
  TabRecord tab;
  keep_tab_at(tab, target);
  return tab;
}

auto send(const std::string& url, AddressSource source) {
  return [=](TabRecord& tab) { send_tab_to(tab, TabTarget::web(url), source); };
}
auto commit(const std::string& url) {
  return [=](TabRecord& tab) { tab_document_committed(tab, url); };
}
auto name(const std::string& url) {
  return [=](TabRecord& tab) { note_tab_address(tab, url); };
}
auto moved(const std::string& url) {
  return [=](TabRecord& tab) { tab_document_moved(tab, url); };
}
// The answer became a download, which may start.
auto downloaded(const std::string& document) {
  return [=](TabRecord& tab) { EXPECT_TRUE(tab_navigation_downloaded(tab, document)); };
}

TEST(TabAddress, APagesAddressShowsAndIsKeptOnlyOnceItsDocumentCommits) {
  run("a link opened in a new tab whose answer is a download", fresh(),
      {{"sent there", send(kFile, AddressSource::Page), kFile, "", std::nullopt},
       {"its load starts", name(kFile), kFile, "", std::nullopt},
       {"the answer is a download", downloaded(""), "about:blank", "about:blank", "about:blank"}});
  run("a page's link in a new tab that commits", fresh(),
      {{"sent there", send(kPage, AddressSource::Page), kPage, "", std::nullopt},
       {"a redirect's document commits", commit(kPage + "next"), kPage + "next", kPage + "next", kPage + "next"}});
  run("an address typed into a New Tab page", at(kNewTab),
      {{"sent there", send(kFile, AddressSource::Browser), kFile, kFile, kFile},
       {"the answer is a download", downloaded(""), "about:blank", "about:blank", "about:blank"}});
  run("an address typed over a page", at(TabTarget::web(kPage)),
      {{"sent there", send(kFile, AddressSource::Browser), kFile, kFile, kFile},
       {"the load ends with the page still on screen", name(kPage), kPage, kPage, kPage},
       {"the answer is a download", downloaded(kPage), kPage, kPage, kPage}});
  run("a restored tab's address", fresh(),
      {{"restored", send(kPage, AddressSource::Document), kPage, kPage, kPage}});
  run("a failed load keeps the address that failed", at(TabTarget::web(kPage)),
      {{"sent there", send(kFile, AddressSource::Browser), kFile, kFile, kFile},
       {"it fails", [](TabRecord& tab) { keep_tab_at(tab, TabTarget::failed(kFile, FailureReason::Offline)); }, kFile,
        kFile, kFile}});
  run("an internal page is shown at once", at(TabTarget::web(kPage)),
      {{"History",
        [](TabRecord& tab) { send_tab_to(tab, TabTarget::internal(InternalRoute::History), AddressSource::Page); },
        "parvello//history", "parvello//history", "parvello//history"}});
}

// A download starts when the tab was sent to its address (typed, chosen, a
// link) or the page on screen asked for it; never from a load the browser
// started by itself of an address the tab kept, whose webview shows nothing.
TEST(TabAddress, NoLoadTheBrowserStartedByItselfDownloads) {
  struct Case {
    const char* what;
    TabRecord tab;
    std::string document;
    bool starts;
    std::string url;
  };
  TabRecord typed = at(kNewTab);
  send_tab_to(typed, TabTarget::web(kFile), AddressSource::Browser);
  TabRecord link;
  send_tab_to(link, TabTarget::web(kFile), AddressSource::Page);
  // Restored, reopened or duplicated: however long its answer took, and
  // whatever the engine named meanwhile (a redirect, a document on screen).
  TabRecord restored;
  send_tab_to(restored, TabTarget::web(kFile), AddressSource::Document);
  note_tab_address(restored, kFile + "?moved");
  TabRecord woken = at(TabTarget::web(kFile));
  load_kept_address(woken);
  // Its webview built only once shown: still the user's own load.
  TabRecord typed_behind = at(kNewTab);
  send_tab_to(typed_behind, TabTarget::web(kFile), AddressSource::Browser);
  load_kept_address(typed_behind);
  const Case cases[] = {
      {"a tab whose webview shows nothing it was sent to", at(TabTarget::web(kFile)), "", false, "about:blank"},
      {"a restored tab, the engine naming a document", restored, kPage, false, kPage},
      {"a restored tab", restored, "", false, "about:blank"},
      {"a woken tab", woken, kFile, false, kFile},
      {"a typed address, its webview built once shown", typed_behind, "", true, "about:blank"},
      {"an address typed into a New Tab page", typed, "", true, "about:blank"},
      {"a page's link in a new tab", link, "", true, "about:blank"},
      {"the page on screen's own link", at(TabTarget::web(kPage)), kPage, true, kPage},
  };
  for (Case c : cases) {
    EXPECT_EQ(tab_navigation_downloaded(c.tab, c.document), c.starts) << c.what;
    EXPECT_EQ(c.tab.url, c.url) << c.what;
    EXPECT_EQ(kept_address(c.tab), c.url) << c.what;
    EXPECT_FALSE(c.tab.awaited) << c.what;
  }
}

// An address the tab awaits shows only while its navigation is the one under
// way: whichever way that navigation ends without its commit, the tab is back
// at the document its webview shows, or at a blank page when it shows none.
TEST(TabAddress, AnAwaitedAddressGoesWhenItsNavigationEndsWithoutACommit) {
  const std::string typed = "https://bank.example/slow";
  const std::string earlier = "https://earlier.example/";
  auto sent = [](TabRecord tab, const std::string& url, AddressSource source) {
    send_tab_to(tab, TabTarget::web(url), source);
    return tab;
  };
  TabRecord history = at(TabTarget::internal(InternalRoute::History));
  history.title = "History";
  TabRecord twice = sent(sent(at(TabTarget::web(kPage)), kFile, AddressSource::Browser), typed, AddressSource::Browser);
  struct Case {
    const char* what;
    TabRecord tab;
    std::string document;
    bool changed;
    std::string url;
    std::string shown;
    std::string title;
  };
  const Case cases[] = {
      {"typed over a page, then Back or Reload", sent(at(TabTarget::web(kPage)), typed, AddressSource::Browser), kPage,
       true, kPage, kPage, ""},
      {"typed over a page, then the page's own navigation", sent(at(TabTarget::web(kPage)), typed,
       AddressSource::Browser), kPage, true, kPage, kPage, ""},
      {"typed twice over a page, then Back", twice, kPage, true, kPage, kPage, ""},
      {"a History row whose redirect is refused, nothing shown yet", sent(history, typed, AddressSource::Browser), "",
       true, "about:blank", "about:blank", "about:blank"},
      {"a bookmark from the Bookmarks page over an earlier page's webview",
       sent(at(TabTarget::internal(InternalRoute::Bookmarks)), typed, AddressSource::Browser), earlier, true, earlier,
       earlier, ""},
      {"a page's link in a new tab, then another navigation", sent(fresh(), kFile, AddressSource::Page), "", true,
       "about:blank", "about:blank", "about:blank"},
      {"a restored tab with nothing on screen keeps its address",
       sent(fresh(), kPage, AddressSource::Document), "", false, kPage, kPage, ""},
      {"a tab awaiting nothing", at(TabTarget::web(kPage)), earlier, false, kPage, kPage, ""},
      {"an internal page", history, earlier, false, "parvello//history", "parvello//history", "History"},
  };
  for (Case c : cases) {
    EXPECT_EQ(tab_navigation_abandoned(c.tab, c.document), c.changed) << c.what;
    EXPECT_EQ(c.tab.url, c.url) << c.what;
    EXPECT_EQ(shown_address(c.tab), c.shown) << c.what;
    EXPECT_EQ(kept_address(c.tab), c.url) << c.what;
    EXPECT_EQ(c.tab.title, c.title) << c.what;
    if (c.changed) {
      EXPECT_FALSE(c.tab.awaited) << c.what;
    }
  }
}

// Only a web tab follows its page: a download over an internal page (its
// webview closed meanwhile) leaves it as it is.
TEST(TabAddress, ADownloadLeavesATabOfAnotherKindAlone) {
  TabRecord tab = at(kNewTab);
  tab.title = "New Tab";
  EXPECT_TRUE(tab_navigation_downloaded(tab, ""));
  EXPECT_EQ(tab.url, "parvello//newtab");
  EXPECT_EQ(tab.title, "New Tab");
}

// The page a bookmark of the tab names is the document on screen: never an
// address whose document has not committed, which would pair it with the
// title of the page it is to replace.
TEST(TabAddress, ThePageOnScreenIsTheCommittedDocumentWithItsOwnTitle) {
  const std::string typed = "https://other.example/slow";
  auto titled = [](const std::string& title) {
    return [=](TabRecord& tab) { tab.title = title; };
  };
  auto abandoned = [](const std::string& document) {
    return [=](TabRecord& tab) { EXPECT_TRUE(tab_navigation_abandoned(tab, document)); };
  };
  struct Step {
    const char* what;
    std::function<void(TabRecord&)> act;
    std::optional<PageOnScreen> page;
  };
  const Step steps[] = {
      {"a page on screen", titled("Page"), PageOnScreen{kPage, "Page"}},
      {"an address typed over it awaits its answer", send(typed, AddressSource::Browser), std::nullopt},
      {"the page's leave-page question is answered Stay", abandoned(kPage), PageOnScreen{kPage, "Page"}},
      {"typed again", send(typed, AddressSource::Browser), std::nullopt},
      {"its document commits and names its own title",
       [&](TabRecord& tab) {
         commit(typed)(tab);
         titled("Other")(tab);
       },
       PageOnScreen{typed, "Other"}},
      {"it moves within itself", name(typed + "#part"), PageOnScreen{typed + "#part", "Other"}},
      {"a part of it is typed", send(typed + "#end", AddressSource::Browser), std::nullopt},
      {"the typed part is reached within the document", moved(typed + "#end"), PageOnScreen{typed + "#end", "Other"}},
      // A busy page, stopped: the engine may name the typed address as if
      // the page had moved there, though the page on screen is still its own.
      {"another page typed", send(kFile, AddressSource::Browser), std::nullopt},
      {"named as a move, it is no part of the page on screen", moved(kFile), std::nullopt},
      {"a page's link is sent to it", send(kFile, AddressSource::Page), std::nullopt},
  };
  TabRecord tab = at(TabTarget::web(kPage));
  for (const Step& s : steps) {
    s.act(tab);
    EXPECT_EQ(page_on_screen(tab), s.page) << s.what;
  }
}

}  // namespace
}  // namespace parvello
