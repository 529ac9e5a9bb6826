// Tables for the pure rules of find, zoom, page source, save page and the
// page context menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/text/text.h"
#include "src/browser/find_in_page.h"
#include "src/browser/page_context_menu.h"
#include "src/browser/page_source.h"
#include "src/browser/save_page.h"
#include "src/browser/tab_page_commands.h"
#include "src/browser/window_zoom.h"

namespace parvello {
namespace {

// Only a web address loads over a page; every page the browser shows itself
// closes it, so typed form text is never lost without the page being asked.
TEST(TabPageCommands, EveryPageTheBrowserShowsItselfReplacesThePageByClosingIt) {
  struct Case {
    const char* what;
    TabTarget target;
    bool closes;
  };
  // The failed load carries the same web address as the first row and still closes the page: the
  // kind of target decides, not the address it holds.
  const Case cases[] = {
      {"a web address", TabTarget::web("https://a.test/"), false},
      {"the history page", TabTarget::internal(InternalRoute::History), true},
      {"the new tab page", TabTarget::internal(InternalRoute::NewTab), true},
      {"the not-found page of an unknown route", TabTarget::not_found("no-such-page"), true},
      {"the page of a load that failed", TabTarget::failed("https://a.test/", FailureReason::Refused), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaces_page_by_closing(c.target), c.closes)
        << c.what << (c.closes ? " must close the page it replaces" : " must load over the page");
  }
}

TEST(WindowZoom, StepsInAndOutGiveTheDocumentedTable) {
  // Each value is the one before it times 1.1, rounded to two decimals: 1.1 times 1.21 is 1.331,
  // so 1.33 follows. From 4.63 the product 5.093 passes the upper limit and gives 5.0, and the
  // repeated 5.0 shows that a further step stays there.
  const std::vector<double> in = {1.1,  1.21, 1.33, 1.46, 1.61, 1.77, 1.95, 2.15, 2.37,
                                  2.61, 2.87, 3.16, 3.48, 3.83, 4.21, 4.63, 5.0,  5.0};
  double z = 1.0;
  for (double expected : in) {
    // The rounded result is fed back in, so the eighth step gives 2.15, while 1.1 to the eighth
    // power would round to 2.14. Doubles are compared exactly here, so next_zoom has to return the
    // very double the literal denotes.
    z = next_zoom(z, ZoomDirection::In);
    EXPECT_EQ(z, expected);
  }
  // Stepping out divides by 1.1 rather than taking a tenth off: 1.0 gives 0.909 and so 0.91, not
  // 0.9. At the end 0.26 gives 0.236, which is under the lower limit and becomes 0.25.
  const std::vector<double> out = {0.91, 0.83, 0.75, 0.68, 0.62, 0.56, 0.51, 0.46,
                                   0.42, 0.38, 0.35, 0.32, 0.29, 0.26, 0.25, 0.25};
  z = 1.0;
  for (double expected : out) {
    z = next_zoom(z, ZoomDirection::Out);
    EXPECT_EQ(z, expected);
  }
}

TEST(WindowZoom, HalvesRoundAwayFromZeroAndStepsDoNotUndoEachOther) {
  EXPECT_EQ(next_zoom(1.95, ZoomDirection::In), 2.15);  // 214.5 rounds up, not to even
  EXPECT_EQ(next_zoom(0.35, ZoomDirection::In), 0.39);
  // The step in is capped at 5.0, and 5.0 divided by 1.1 is 4.545, so the way back ends at 4.55
  // and not at 4.63.
  EXPECT_EQ(next_zoom(next_zoom(4.63, ZoomDirection::In), ZoomDirection::Out), 4.55);
  EXPECT_EQ(next_zoom(0.25, ZoomDirection::In), 0.28);
  EXPECT_EQ(next_zoom(0.38, ZoomDirection::Out), 0.35);
  EXPECT_EQ(next_zoom(3.7, ZoomDirection::Reset), 1.0);
  EXPECT_EQ(zoom_direction_from_text("IN"), std::nullopt);
  EXPECT_EQ(zoom_direction_from_text("out"), ZoomDirection::Out);
}

TEST(FindEngine, AnswersAreReadStrictly) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> counts;  // none: no usable answer
  };
  // The accepted rows allow blanks around the object, another member order, an unknown member, and
  // a missing match_count, which reads as 0. Among the refused are a repeated member, text after
  // the object, 3.0 although its value is whole, and 2147483648, one more than a 32-bit int holds.
  const Case cases[] = {
      {R"({"supported":true,"match_count":3,"current_match":1})", std::pair(3, 1)},
      {R"(  {"current_match":0,"supported":true,"extra":[1]}  )", std::pair(0, 0)},
      {R"({"supported":true,"match_count":2147483647,"current_match":-2147483648})",
       std::pair(2147483647, -2147483648)},
      {R"({"supported":true,"supported":true})", std::nullopt},
      {R"({"supported":true,"match_count":3.0})", std::nullopt},
      {R"({"supported":true,"match_count":2147483648})", std::nullopt},
      {R"({"supported":true} x)", std::nullopt},
      {R"({"supported":"yes"})", std::nullopt},
      {R"([true,1,1])", std::nullopt},
      {"null", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = read_engine_result(c.text);
    // This has to stop the test on a mismatch: an answer accepted where none was expected would
    // lead to reading c.counts, which is empty then.
    ASSERT_EQ(result.has_value(), c.counts.has_value()) << c.text;
    if (result) {
      EXPECT_TRUE(result->supported) << c.text;
      EXPECT_EQ(result->match_count, c.counts->first) << c.text;
      EXPECT_EQ(result->current_match, c.counts->second) << c.text;
    }
  }
  // supported false is read, and then counts as no answer by the caller.
  EXPECT_FALSE(read_engine_result(R"({})")->supported);
}

TEST(FindEngine, CommandsAndTheCallScript) {
  EXPECT_EQ(find_engine_command(FindOp{FindOp::Kind::Search, "a\"b", true}),
            R"({"op":"search","query":"a\"b","caseSensitive":true})");
  EXPECT_EQ(find_engine_command(FindOp{FindOp::Kind::Previous, {}, false}), R"({"op":"previous"})");
  // U+2028 and U+2029 may stand raw in a JSON string, but older JavaScript takes them as line ends
  // inside a string literal. The command becomes part of script source, so both must appear as
  // escapes there.
  const std::string call = find_engine_call(FindOp{FindOp::Kind::Search, "x\u2028y\u2029", false});
  EXPECT_EQ(call.find("\u2028"), std::string::npos);
  EXPECT_EQ(call.find("\u2029"), std::string::npos);
  EXPECT_NE(call.find(R"(x\u2028y\u2029)"), std::string::npos);
  EXPECT_TRUE(call.starts_with("(function(){if(document.contentType===\"application/pdf\")return \"viewer\";"
                               "var e=window[\"__parvello_find_"))
      << call;
  EXPECT_TRUE(answers_viewer(" \"viewer\" "));
  EXPECT_FALSE(answers_viewer("\"Viewer\""));
  // Without an engine object in the page the call yields null, and read_engine_result turns null
  // down as no usable answer.
  EXPECT_TRUE(call.ends_with("];return e?e.run({\"op\":\"search\",\"query\":\"x\\u2028y\\u2029\",\"caseSensitive\":false}):null;})()")) << call;
}

// Encodes twice, in the shape saved_page_document reads: the object is written as JSON text, and
// that text is written again as a JSON string. A bare object is refused below because the outer
// string is missing.
std::string page_answer(std::string_view html, std::string_view title) {
  json::Object o;
  o.set("html", std::string(html));
  o.set("title", std::string(title));
  return json::write(json::Value(json::write(json::Value(std::move(o)))));
}

TEST(PageSource, TheDocumentAndItsFailures) {
  // The title stands inside an HTML comment, so its double dash and angle brackets are escaped;
  // otherwise a title holding --> could end the comment early. The page's own html is copied
  // unchanged, its --> included.
  EXPECT_EQ(saved_page_document(page_answer("<html>--></html>", "a--b<c>&")),
            "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n"
            "<!-- Title: a&#45;&#45;b&lt;c&gt;&amp; -->\n<html>--></html>");
  // Dashes are replaced in pairs, so the third one has no partner and stays.
  EXPECT_EQ(escape_comment_title("---"), "&#45;&#45;-");
  EXPECT_EQ(*saved_page_document(page_answer("<p>", "")),
            "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n<!-- Title:  -->\n<p>");
  // Exactly 4 MiB passes; one byte more does not.
  EXPECT_TRUE(saved_page_document(page_answer(std::string(4'194'304, 'a'), "")).has_value());
  // The limit counts the html alone: 4194304 bytes pass although the header lines make the
  // document longer. The message gives whole MiB, rounded down, so 6000000 bytes, about 5.72 MiB,
  // read as 5.
  EXPECT_EQ(saved_page_document(page_answer(std::string(4'194'305, 'a'), "")).error(),
            "this page is too large to save (4 MB of source)");
  EXPECT_EQ(saved_page_document(page_answer(std::string(6'000'000, 'a'), "")).error(),
            "this page is too large to save (5 MB of source)");
  EXPECT_EQ(saved_page_document(page_answer(" \u3000\n", "t")).error(), "there is nothing on this page to save");
  for (const char* bad : {"null", R"("null")", R"({"html":"x"})", R"("{\"title\":\"t\"}")",
                          R"("{\"html\":\"a\",\"html\":\"b\"}")", R"("{\"html\":\"a\"} x")", R"("[\"a\"]")"}) {
    EXPECT_EQ(saved_page_document(std::string_view(bad)).error(), "the page did not answer") << bad;
  }
  EXPECT_EQ(saved_page_document(std::nullopt).error(), "the page did not answer");
  EXPECT_EQ(*saved_page_document(std::string_view(R"("{\"html\":\"<b>\",\"x\":1}")")),
            "<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n<!-- Title:  -->\n<b>");
}

TEST(SavePage, DefaultNames) {
  // A forbidden or control character becomes one space and runs are not merged: the colon and the
  // blank after it in the first row give two. Trailing blanks and dots go after the cut to 80
  // characters: 79 x and a dot fill the 80, then the dot is dropped. The last row shows that
  // characters are counted, not bytes, since its first letter takes two bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"Report: Q1/Q2 <final>", "Report  Q1 Q2  final.html"},
      {"notes...", "notes.html"},
      {"...", "saved page.html"},
      {"   ", "saved page.html"},
      {"", "saved page.html"},
      {"tab\there\x7f\u0085end", "tab here  end.html"},
      {"caf\u00e9 \u2014 ok", "caf\u00e9 \u2014 ok.html"},
      {std::string(79, 'x') + "." + std::string(10, 'y'), std::string(79, 'x') + ".html"},
      {std::string(78, 'x') + " ." + std::string(10, 'y'), std::string(78, 'x') + ".html"},
      {std::string(100, 'a'), std::string(80, 'a') + ".html"},
      {"\u00e9" + std::string(85, 'b'), "\u00e9" + std::string(79, 'b') + ".html"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(default_save_name(title), name) << title;
}

TEST(SavePage, ReplacesAFileWholeAndLeavesItOnFailure) {
  fs::testing::TestDir dir;
  const auto target = dir.path() / "page.html";
  ASSERT_TRUE(fs::write_file_bytes(target, std::string(10000, 'o')).has_value());
  ASSERT_TRUE(replace_file_contents(target, "new", "u1").has_value());
  EXPECT_EQ(fs::read_file(target).value_or(""), "new");
  // A folder that does not exist: the system's error, nothing left behind.
  auto missing = replace_file_contents(dir.path() / "none" / "page.html", "x", "u2");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());
  // A target that cannot be replaced (a folder) keeps what it had.
  std::filesystem::create_directory(dir.path() / "folder.html");
  // The inner folder makes the target non-empty, so its survival shows that the failed call
  // removed nothing from it.
  std::filesystem::create_directory(dir.path() / "folder.html" / "inside");
  EXPECT_FALSE(replace_file_contents(dir.path() / "folder.html", "x", "u3").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.html" / "inside"));
  std::vector<std::string> left;
  // The iterator gives no fixed order, so the names are sorted before comparing. Exactly two must
  // be left, which also catches a helper file forgotten by one of the calls above.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.html", "page.html"}));
}

TEST(PageContextMenu, AddressesOffered) {
  for (const char* yes : {"example.com", "example.com/path?q=1", "a.b.co", "https://x", " example.com ",
                          "user@host.example", "a_b.io#frag"}) {
    EXPECT_TRUE(looks_like_address(yes)) << yes;
  }
  // example.com:8080 fails because the text after its last dot is com:8080, not letters alone. The
  // upper-case scheme is not taken as a prefix, and the cut at the first slash then leaves HTTP:
  // with no dot in it.
  for (const char* no : {"example.c", "example.123", ".com", "-a.com", "a-.com", "a..com", "localhost", "10.0.0.1",
                         "example.com:8080", "two words.com", "HTTP://EXAMPLE.COM", "a.com\nb", "", "\u3000",
                         "a\u00a0b.com"}) {
    EXPECT_FALSE(looks_like_address(no)) << no;
  }
}

std::vector<std::string> labels(const std::vector<host::MenuItem>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id.empty() ? "-" : e.id + "=" + e.text);
  return out;
}

TEST(PageContextMenu, EntriesAndLabels) {
  const std::vector<std::string> fixed = {"ctx-back=Back",
                                          "ctx-forward=Forward",
                                          "ctx-reload=Reload",
                                          "-",
                                          "ctx-view-source=View page source",
                                          "ctx-save-page=Save page as\u2026",
                                          "ctx-copy-page-url=Copy page address",
                                          "-",
                                          "ctx-print=Print\u2026",
                                          "ctx-devtools=Open DevTools"};
  EXPECT_EQ(labels(page_context_menu_entries({"main", "tab-1", std::nullopt, std::nullopt, false})), fixed);

  // The link block and the selection block each end in their own separator, so the fixed part
  // follows without one of its own in front. The selection keeps its blanks in the labels, yet
  // still counts as an address because the check trims it.
  std::vector<std::string> full = {"ctx-open-link-tab=Open link in new tab",
                                   "ctx-open-link-window=Open link in new window",
                                   "ctx-copy-link=Copy link address",
                                   "-",
                                   "ctx-copy=Copy",
                                   "ctx-search=Search for \u201C example.com \u201D",
                                   "ctx-open-selection=Open \u201C example.com \u201D in a new tab",
                                   "-"};
  full.insert(full.end(), fixed.begin(), fixed.end());
  EXPECT_EQ(labels(page_context_menu_entries({"main", "tab-1", "https://l.test/", " example.com ", false})), full);

  // The words and the opening quote take 12 characters and the closing quote 1, so 35 letters make
  // exactly 48 and stay whole. With 36 the label has 49: the first 45 are kept, 12 plus 33
  // letters, and the ellipsis and quote make 47.
  const std::string s35(35, 'q');
  EXPECT_EQ(cut_menu_label("Search for \u201C" + s35 + "\u201D"), "Search for \u201C" + s35 + "\u201D");
  const std::string s36(36, 'q');
  EXPECT_EQ(cut_menu_label("Search for \u201C" + s36 + "\u201D"),
            "Search for \u201C" + std::string(33, 'q') + "\u2026\u201D");
  const std::string a40 = std::string(36, 'a') + ".com";
  EXPECT_EQ(cut_menu_label("Open \u201C" + a40 + "\u201D in a new tab"),
            "Open \u201C" + a40.substr(0, 39) + "\u2026\u201D");
  // Scalar values, not bytes: 45 of them kept.
  const std::string wide = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  EXPECT_EQ(text::char_count(cut_menu_label(wide + wide + wide + wide + wide)), 47u);
  const auto with_newline = page_context_menu_entries({"main", "tab-1", std::nullopt, "a.com\nb", false});
  EXPECT_EQ(labels(with_newline)[1], "ctx-search=Search for \u201Ca.com\nb\u201D");
  EXPECT_EQ(labels(with_newline)[2], "-");
}

TEST(PageContextMenu, EngineRequestsAreCutLikeThePageScripts) {
  host::ContextMenuRequest engine;
  engine.link_url = std::string(2048, 'l');
  engine.selection = std::string(300, 's');
  auto request = context_request_from_engine("w", "tab-3", engine);
  EXPECT_EQ(request.link, std::string(2048, 'l'));
  EXPECT_EQ(request.text, std::string(240, 's'));
  engine.link_url = std::string(2049, 'l');
  engine.selection = " \n\u3000";
  request = context_request_from_engine("w", "tab-3", engine);
  EXPECT_EQ(request.link, std::nullopt);
  EXPECT_EQ(request.text, std::nullopt);
  engine.link_url.clear();
  engine.selection = " kept blanks ";
  request = context_request_from_engine("w", "tab-3", engine);
  EXPECT_EQ(request.link, std::nullopt);
  EXPECT_EQ(request.text, " kept blanks ");
  EXPECT_FALSE(request.editable);
}

TEST(PageContextMenu, InATextFieldTheEnginesCopyStandsInForOurs) {
  host::ContextMenuRequest engine;
  engine.selection = "typed words";
  engine.editable = true;
  const auto request = context_request_from_engine("w", "tab-3", engine);
  EXPECT_TRUE(request.editable);
  const auto ids = labels(page_context_menu_entries(request));
  EXPECT_EQ(ids[0], "ctx-search=Search for \u201Ctyped words\u201D");
  // The equals sign keeps ctx-copy-page-url, which is in this menu too, out of the count.
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& l) { return l.starts_with("ctx-copy="); }), 0);
}

}  // namespace
}  // namespace parvello
