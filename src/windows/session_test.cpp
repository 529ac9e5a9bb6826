/*
 * Checks the saved-session format and the rules for what enters and leaves it, on plain values
 * with no running application or disk. The first tests write windows to JSON text and read text
 * back, covering the object, positional and older forms as well as input that must be refused. The
 * next build a TabRecord and look at what session_tab_of would save from it at that moment. The
 * last passes saved tabs through keep_restorable_tabs, the step that decides which of them come
 * back.
 */
#include "src/windows/session.h"

#include <gtest/gtest.h>

#include "src/windows/startup.h"

namespace parvello {
namespace {

// Sets only the address and the active flag, so comparing a parsed tab with this value also checks
// that every field absent from the JSON took its default.
SessionTab saved(std::string url, bool active = false) {
  SessionTab t;
  t.url = StoredAddress::kept(std::move(url));
  t.active = active;
  return t;
}

TEST(SessionFile, WritesCompactWithNulls) {
  SessionWindow w;
  w.tabs.push_back(saved("https://a.example/", true));
  w.tabs.back().title = "A";
  w.tabs.back().key = "k1";
  // The whole text is compared, so key order, the lack of spaces and the explicit null for unset
  // group fields are all fixed here; a new or reordered field breaks this test.
  EXPECT_EQ(serialize_session_file({w}),
            R"({"windows":[{"tabs":[{"url":"https://a.example/","title":"A","active":true,"pinned":false,)"
            R"("muted":false,"group_id":null,"group_name":null,"group_color":null,"group_collapsed":false,)"
            R"("key":"k1"}]}]})");
}

TEST(SessionFile, ReadsObjectsArraysAndDefaults) {
  // The first tab is an array read by position, in the order the writer uses for its keys; it
  // stops after group_collapsed, so the key stays unset. The second names only its url, and the
  // unknown "x" and "extra" are skipped.
  auto file = parse_session_file(
      R"({"windows":[{"tabs":[["https://a.example/",null,true,false,true,"g","n","c",true],{"url":"b.example","x":1}]}],)"
      R"("extra":{"a":[1]}})");
  ASSERT_TRUE(file) << file.error().to_string();
  ASSERT_EQ(file->windows.size(), 1u);
  const auto& tabs = file->windows[0].tabs;
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0], (SessionTab{StoredAddress::kept("https://a.example/"), std::nullopt, true, false, true, "g", "n", "c", true, AddressSource::Document, std::nullopt}));
  EXPECT_EQ(tabs[1], saved("b.example"));
  // Every level may be positional. From the outside in, the brackets are the file, its windows,
  // one window, that window's tabs, and one tab with url and title.
  auto positional = parse_session_file(R"([[[[["https://a.example/","A"]]]]])");
  ASSERT_TRUE(positional) << positional.error().to_string();
  ASSERT_EQ(positional->windows.size(), 1u);
  EXPECT_EQ(positional->windows[0].tabs.at(0).title, "A");
  // Older top-level tabs stay in their own field and are not turned into a window.
  auto legacy = parse_session_file(R"({"tabs":[{"url":"a.example"}]})");
  ASSERT_TRUE(legacy);
  EXPECT_TRUE(legacy->windows.empty());
  EXPECT_EQ(legacy->tabs.size(), 1u);
}

TEST(SessionFile, RefusesBrokenDocuments) {
  // In order: a tab without url, a repeated key, a window without tabs, a url of the wrong type,
  // text after the document, and empty text. One bad tab refuses the whole file.
  for (std::string_view text : {R"({"windows":[{"tabs":[{"title":"no url"}]}]})",
                                R"({"windows":[],"windows":[]})", R"({"windows":[{}]})",
                                R"({"windows":[{"tabs":[{"url":1}]}]})", R"({"windows":[]} x)", ""}) {
    EXPECT_FALSE(parse_session_file(text)) << text;
  }
}

TEST(SessionFile, FailedPagesKeepTheirAddress) {
  TabRecord t;
  t.url = "https://a.example/";
  t.title = "Could not load";
  t.target = TabTarget::failed("https://a.example/", FailureReason::Offline);
  EXPECT_EQ(session_tab_of(t)->url, "https://a.example/");
}

// A page's link opened in a new tab keeps nothing until its document
// commits: the session never holds an address whose answer may be a
// download. The browser's own choice is kept at once.
TEST(SessionFile, APagesLinkIsKeptOnlyOnceItsDocumentCommits) {
  TabRecord opened;
  send_tab_to(opened, TabTarget::web("https://files.example/a.bin"), AddressSource::Page);
  EXPECT_EQ(session_tab_of(opened), std::nullopt);
  // The committed address differs from the requested one, which shows that the saved tab follows
  // the document and not the link.
  tab_document_committed(opened, "https://files.example/page");
  EXPECT_EQ(session_tab_of(opened)->url, "https://files.example/page");
  TabRecord typed;
  send_tab_to(typed, TabTarget::web("https://a.example/"), AddressSource::Browser);
  EXPECT_EQ(session_tab_of(typed)->url, "https://a.example/");
}

TEST(Restore, KeepRestorableTabs) {
  auto tab = [](std::string url, bool active = false) { return saved(std::move(url), active); };
  auto urls = [](const std::vector<SessionTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& t : tabs) out.push_back(t.url.text());
    return out;
  };
  const std::string a = "https://a.example/";
  // Of these 14 tabs only the one made of spaces is dropped, leaving 13 in their order.
  auto kept = keep_restorable_tabs({tab(a, true), tab(a), tab("two words"), tab("   "), tab("http://b.example/x"),
                                    tab(a), tab("parvello//history"), tab("parvello//nope"), tab("plainword"),
                                    tab("about:blank#receipt 4711 ann@example.test"), tab("about:blank"),
                                    tab("data:text/html,ann"), tab("ann@example.test"), tab("c.example")});
  // A duplicated tab stands beside its original: both are the user's tabs.
  // Every tab comes back but a blank one: a saved address that names no
  // page is kept with its tab (which shows why it opens nothing).
  EXPECT_EQ(urls(kept), (std::vector<std::string>{a, a, "two words", "http://b.example/x", a, "parvello//history",
                                                   "parvello//nope", "plainword",
                                                   "about:blank#receipt 4711 ann@example.test", "about:blank",
                                                   "data:text/html,ann", "ann@example.test", "c.example"}));
  // The first tab went in active, so this shows the flag is cleared.
  for (const auto& t : kept) EXPECT_FALSE(t.active);

  std::vector<SessionTab> many;
  // Addresses run from s0 to s70; finding s70 last shows that no limit cuts the list.
  for (int i = 0; i < 71; ++i) many.push_back(tab("https://s" + std::to_string(i) + ".example/"));
  kept = keep_restorable_tabs(many);
  ASSERT_EQ(kept.size(), 71u);
  EXPECT_EQ(kept.back().url, "https://s70.example/");
}

}  // namespace
}  // namespace parvello
