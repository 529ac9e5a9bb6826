/*
 * Pins down the texts and JSON the interface reads: internal routes, the PDF rule, a tab's written
 * form, target titles and the list of open tabs. The cases use plain records and a BrowserState
 * filled in by hand, so no app host or webview takes part. The JSON is compared as text, which
 * makes key order and nulls part of what is checked.
 */
#include "src/windows/tab_snapshot.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

// The name matches in either case, and ":", "//" or "://" ends it. What follows is kept as it is,
// so "parvello:/x" gives "/x". Nothing after the separator is an empty route, which differs from
// no route at all.
TEST(TabSnapshot, InternalRouteOf) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> route;
  };
  const Case cases[] = {
      {"PARVELLO://settings", "settings"}, {"parvello:history", "history"}, {"parvello//newtab", "newtab"},
      {"parvelloX//history", std::nullopt}, {"parvello", std::nullopt},     {"parvello:", ""},
      {"parvello//", ""},                  {"parv", std::nullopt},          {"parvello:/x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(internal_route_of(c.text), c.route) << c.text;
}

// The ending of the path decides, with case and trailing spaces ignored and a query cut off first.
// A name that stands only in the query or fragment does not count.
TEST(TabSnapshot, PdfAddresses) {
  struct Case {
    std::string_view text;
    bool pdf;
  };
  const Case cases[] = {
      {"https://a.example/DOC.PDF?x=1", true}, {"report.pdf  ", true},      {"https://a.example/a.pdf/more", false},
      {"?a.pdf", false},                      {"https://a.example/#a.pdf", false}, {".pdf", true},
      {"pdf", false},                         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pdf_address(c.text), c.pdf) << c.text;
  // Both checks use the same title, so the address alone turns the answer.
  EXPECT_FALSE(tab_shows_pdf("parvello//downloads", "file.pdf"));
  EXPECT_TRUE(tab_shows_pdf("https://a.example/view", "file.pdf"));
}

// Optional fields without a value are written as null, not left out.
TEST(TabSnapshot, TabJsonKeysAndNulls) {
  TabRecord t;
  t.id = t.label = "tab-1";
  t.title = "T";
  t.url = "https://a.example/";
  t.target = TabTarget::web(t.url);
  EXPECT_EQ(json::write(tab_view(t)),
            R"({"id":"tab-1","label":"tab-1","title":"T","url":"https://a.example/","active":true,"loading":false,)"
            R"("target":{"kind":"web","url":"https://a.example/"},"page":{"url":"https://a.example/","title":"T"},)"
            R"("favicon":null,"pdf":false,"pinned":false,)"
            R"("audio":false,"muted":false,"autofill":[],"group_id":null,"group_name":null,"group_color":null,)"
            R"("group_collapsed":false})");
  // An address typed over the page shows while it loads; the page on screen is none.
  TabRecord typed = t;
  // Works on a copy, so the target cases below still start from the first record.
  send_tab_to(typed, TabTarget::web("https://b.example/"), AddressSource::Browser);
  const json::Value view = json::to_value(tab_view(typed));
  EXPECT_EQ(json::write(view["url"]), R"("https://b.example/")");
  EXPECT_EQ(json::write(view["page"]), "null");
  // Each kind of target as the tab's entry of `tabs-changed` and `get_tabs` carries it.
  const std::pair<TabTarget, std::string_view> targets[] = {
      {TabTarget::failed("https://b.example/", FailureReason::ServerError),
       R"({"kind":"failed","url":"https://b.example/","reason":"servererror"})"},
      {TabTarget::internal(InternalRoute::WhatsNew), R"({"kind":"internal","route":"whatsnew"})"},
      {TabTarget::not_found("Nope"), R"({"kind":"notfound","route":"Nope"})"},
  };
  // Only the target changes from round to round while url and title stay, so the written entry
  // must come from the target itself.
  for (const auto& [target, written] : targets) {
    t.target = target;
    EXPECT_EQ(json::write(json::to_value(tab_view(t))["target"]), written);
  }
}

TEST(TabSnapshot, TargetTexts) {
  EXPECT_EQ(target_address_text(TabTarget::internal(InternalRoute::NewTab)), "parvello//newtab");
  EXPECT_EQ(target_default_title(TabTarget::internal(InternalRoute::Account)), "Corvanta ID");
  EXPECT_EQ(target_default_title(TabTarget::not_found("x")), "Page not found");
  EXPECT_EQ(target_default_title(TabTarget::failed("u", FailureReason::Offline)), "Could not load");
  EXPECT_EQ(target_default_title(TabTarget::web("u")), std::nullopt);
  // The reason is part of equality. apply_tab_target compares targets this way to decide whether a
  // history entry is new.
  EXPECT_EQ(TabTarget::failed("u", FailureReason::Offline), TabTarget::failed("u", FailureReason::Offline));
  EXPECT_FALSE(TabTarget::failed("u", FailureReason::Offline) == TabTarget::failed("u", FailureReason::Crashed));
}

// "main" is registered first but its strip is made second, so an index of 1 for it shows that
// strips set the numbering.
TEST(TabSnapshot, OpenTabsNumberWindowsByStripOrder) {
  BrowserState state;
  state.window_manager.with([](WindowManager& wm) {
    wm.register_main("/d");
    WindowRequest r{ProfileId{"default"}, std::nullopt, false, WindowKind::Incognito};
    auto reserved = wm.reserve(r);
    wm.insert(reserved->first, reserved->second, r);
  });
  state.strips.with([](auto& strips) {
    TabRecord t;
    t.id = t.label = "tab-2";
    strip_for_window(strips, "window-3").tabs.push_back(t);
    t.id = t.label = "tab-1";
    strip_for_window(strips, "main").tabs.push_back(t);
  });
  auto list = json::to_value(open_tabs(state));
  ASSERT_EQ(list.as_array()->size(), 2u);
  EXPECT_EQ(list[0]["window"], json::Value("window-3"));
  EXPECT_EQ(list[0]["windowIndex"], json::Value(0));
  EXPECT_EQ(list[0]["windowIsPrivate"], json::Value(true));
  EXPECT_EQ(list[1]["windowIndex"], json::Value(1));
  EXPECT_EQ(list[1]["windowIsPrivate"], json::Value(false));
}

}  // namespace
}  // namespace parvello
