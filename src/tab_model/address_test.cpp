/*
 * Checks how text turns into a tab target by flattening each target into a short string and
 * comparing it with a table of cases. Typed text runs through classify_address and
 * resolve_address_target, while stored text runs through stored_address_page and
 * resolve_stored_address, so the same words can give different targets. Two of the tests read JSON
 * tables from ui/src under the source directory, so a change to those tables changes what is
 * expected here.
 */
#include "src/tab_model/address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/json/json.h"
#include "platform/text/text.h"
#include "tests/support/test_paths.h"

namespace parvello {
namespace {

// Gives the kind word, a space and the target's text, or "none" for no target; the expected
// strings in the tables depend on this exact form. An internal page prints its route's text
// instead.
std::string describe(const std::optional<TabTarget>& t) {
  if (!t) return "none";
  switch (t->kind) {
    case TabTarget::Kind::Web: return "web " + t->text;
    case TabTarget::Kind::Internal: return "internal " + std::string(internal_route_text(t->route));
    case TabTarget::Kind::NotFound: return "notfound " + t->text;
    case TabTarget::Kind::Failed: return "failed " + t->text;
  }
  // Reached only by a kind outside the four cases above; no table expects "?", so such a target
  // fails its comparison.
  return "?";
}

// For the browser's own pages, only the route name counts: "parvello//settings#top" drops the
// fragment and "parvello//Foo/bar" gives the name "foo". Lower-casing touches ASCII alone, so
// "Ärger" keeps its first two bytes, C3 84. An empty name still makes a not-found target, which
// describe prints as "notfound " with the space left at the end.
TEST(Address, TypedTextToTarget) {
  const struct {
    std::string input;
    std::string target;
  } cases[] = {
      {"  PARVELLO://History?tab=1 ", "internal history"},
      {"parvello:newtab", "internal newtab"},
      {"parvello//settings/", "internal settings"},
      {"parvello//settings#top", "internal settings"},
      {"parvello:ViewSource", "internal viewsource"},
      {"parvello//Foo/bar", "notfound foo"},
      {"parvello//", "notfound "},
      {"parvello://", "notfound "},
      {"parvello//Ärger", "notfound \xC3\x84rger"},
      {"parvello", "web https://www.google.com/search?q=parvello"},
      {"parvellox//history", "web https://www.google.com/search?q=parvellox%2F%2Fhistory"},
      {"10.0.0.1", "web https://10.0.0.1/"},
      {"10.0.0.1:8080", "web https://10.0.0.1:8080/"},
      {"localhost:3000", "web https://www.google.com/search?q=localhost%3A3000"},
      {"http://10.0.0.1/a b", "web http://10.0.0.1/a%20b"},
      {"HTTP://Example.com", "web https://http//Example.com"},  // not the lower-case scheme: rule 5
      {"https://Example.COM", "web https://example.com/"},
      {"http://", "web https://www.google.com/search?q=http%3A%2F%2F"},
      {"a.b c", "web https://www.google.com/search?q=a.b%20c"},
      {"example.com/path?x=1", "web https://example.com/path?x=1"},
      {"a..b", "web https://a..b/"},
      {"bad[host].com", "web https://www.google.com/search?q=bad%5Bhost%5D.com"},
      {"tab\tinside.com", "web https://tabinside.com/"},
      {"", "none"},
      {" \t\u3000 ", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(resolve_address_target(classify_address(c.input), SearchEngine::Google)), c.target)
        << "'" << c.input << "'";
  }
}

// A file that cannot be opened leaves the text empty, and text that does not parse gives a default
// Value, so callers must check the "cases" array before using it.
json::Value read_table(const std::string& name) {
  const std::string path = std::string(PARVELLO_SOURCE_DIR) + "/ui/src/" + name;
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  auto doc = json::parse(text.str());
  return doc ? *doc : json::Value();
}

// An address the browser stored opens only the page it names (the table the
// interface holds its own rule to): the open command opens that page or
// nothing; a tab the browser opens again itself (a restore, a duplicated
// tab) shows a blank page for an about: address and the refusal page at any
// other text, keeping it. What typed text would make a search stays a search
// when it is typed.
TEST(Address, AStoredAddressOpensOnlyThePageItNames) {
  const json::Value table = read_table("stored_addresses.json");
  const auto* cases = table["cases"].as_array();
  // Stops before the pointer is used, and keeps a table cut down to a few rows from passing almost
  // unchecked.
  ASSERT_TRUE(cases && cases->size() > 10);
  for (const auto& c : *cases) {
    const std::string text = *c["stored"].as_string();
    const StoredAddress stored = StoredAddress::kept(text);
    // A null page in the table means the address names none; it becomes "none" to match what
    // describe prints.
    const std::string page = c["page"].is_null() ? "none" : *c["page"].as_string();
    EXPECT_EQ(describe(stored_address_page(stored)), page) << "'" << text << "'";
    const bool about = c["scheme"] == json::Value("about:");
    // The order matters: a named page wins, then blank text gives nothing, then an about: address
    // gives the blank page. What is left must show the refusal page with the stored text
    // unchanged, so "failed " is followed by the untrimmed text.
    const std::string again = page != "none"               ? page
                              : text::trim(text).empty() ? "none"
                              : about                    ? "web about:blank"
                                                         : "failed " + text;
    const auto reopened = resolve_stored_address(stored);
    EXPECT_EQ(describe(reopened), again) << "'" << text << "'";
    // The string from describe carries no failure reason, so the reason is checked apart from it.
    if (reopened && reopened->kind == TabTarget::Kind::Failed) {
      EXPECT_EQ(reopened->reason, FailureReason::Refused) << "'" << text << "'";
    }
  }
  // Typed, this about: text is a search, with "#" sent as %23, a space as %20 and "@" as %40; as a
  // stored address it would reopen as a blank page.
  EXPECT_EQ(describe(resolve_typed_text(TypedText::typed_in_interface("about:blank#receipt 4711 ann@example.test"),
                                        SearchEngine::Google)),
            "web https://www.google.com/search?q=about%3Ablank%23receipt%204711%20ann%40example.test");
  EXPECT_EQ(describe(resolve_typed_text(TypedText::typed_in_interface("example.com"), SearchEngine::Google)),
            "web https://example.com/");
}

// What a tab, its visit and the closed list keep of the address a page has.
TEST(Address, APageKeepsAWebAddressOrBlank) {
  // The first case keeps its raw space, which shows that a web address is not serialised again.
  // The scheme is matched without regard to case, as "ABOUT:srcdoc" shows, and only the outer
  // scheme counts: a blob: address with https inside it is not kept.
  const struct {
    std::string reported;
    std::optional<std::string> kept;
  } cases[] = {
      {"https://shop.test/#a b", "https://shop.test/#a b"},
      {"http://10.0.0.1/", "http://10.0.0.1/"},
      {"about:blank#receipt 4711 ann@example.test", "about:blank"},
      {"ABOUT:srcdoc", "about:blank"},
      {"data:text/html,<p>ann@example.test</p>", std::nullopt},
      {"blob:https://shop.test/2b1f", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/hosts", std::nullopt},
      {"parvello//history", std::nullopt},
      {"receipt 4711", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_address_to_keep(c.reported), c.kept) << "'" << c.reported << "'";
}

// Encoding works on UTF-8 bytes, so "é" becomes %C3%A9. A space becomes %20 and a typed plus %2B,
// which keeps the two apart in the query.
TEST(Address, SearchUrlEncodesEveryByteButTheUnreservedOnes) {
  EXPECT_EQ(search_url("a+b & é", SearchEngine::DuckDuckGo).href(), "https://duckduckgo.com/?q=a%2Bb%20%26%20%C3%A9");
  EXPECT_EQ(search_url("A-z.0_9~", SearchEngine::Bing).href(), "https://www.bing.com/search?q=A-z.0_9~");
  EXPECT_EQ(search_url("x", SearchEngine::Brave).href(), "https://search.brave.com/search?q=x");
  EXPECT_EQ(search_url("x", SearchEngine::Google).href(), "https://www.google.com/search?q=x");
  // The same query taken through classification must give the same address, so it is encoded once
  // and not twice.
  EXPECT_EQ(describe(resolve_address_target(classify_address("a+b & é"), SearchEngine::DuckDuckGo)),
            "web https://duckduckgo.com/?q=a%2Bb%20%26%20%C3%A9");
}

TEST(Address, ClassificationKeepsTheQueryAsTyped) {
  const ClassifiedAddress c = classify_address("  Two Words  ");
  // std::get throws when the variant holds another alternative, so this must stop the test first.
  ASSERT_TRUE(std::holds_alternative<ClassifiedAddress::Search>(c.value));
  EXPECT_EQ(std::get<ClassifiedAddress::Search>(c.value).query, "Two Words");
}

// The interface sends the canonical address of what was typed; the backend
// must read it as the same kind of thing.
TEST(Address, CanonicalAddressesOfTheInterfaceKeepTheirKind) {
  // Opened here rather than through read_table, so that a missing file reports its path and a
  // parse error its message.
  const std::string path = std::string(PARVELLO_SOURCE_DIR) + "/ui/src/address_classification.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  auto doc = json::parse(text.str());
  ASSERT_TRUE(doc) << doc.error().message;
  const auto* cases = (*doc)["cases"].as_array();
  ASSERT_TRUE(cases && !cases->empty());
  for (const auto& c : *cases) {
    const std::string kind = *c["kind"].as_string();
    const std::string canonical = *c["canonical"].as_string();
    const ClassifiedAddress got = classify_address(canonical);
    // A variant holds one alternative at a time, so at most one of the tests below replaces the
    // "?".
    std::string got_kind = "?";
    if (std::holds_alternative<ClassifiedAddress::Empty>(got.value)) got_kind = "empty";
    if (std::holds_alternative<ClassifiedAddress::Internal>(got.value)) got_kind = "internal";
    if (std::holds_alternative<ClassifiedAddress::UnknownInternal>(got.value)) got_kind = "notfound";
    if (std::holds_alternative<ClassifiedAddress::Web>(got.value)) got_kind = "external";
    if (std::holds_alternative<ClassifiedAddress::Search>(got.value)) got_kind = "search";
    EXPECT_EQ(got_kind, kind) << "'" << canonical << "'";
    if (const auto* web = std::get_if<ClassifiedAddress::Web>(&got.value)) {
      EXPECT_EQ(web->url.href(), *c["url"].as_string()) << canonical;
    }
    if (const auto* internal = std::get_if<ClassifiedAddress::Internal>(&got.value)) {
      EXPECT_EQ(internal_route_text(internal->route), *c["route"].as_string()) << canonical;
    }
    // The table's "route" holds the unknown name here and the known route's text for an internal
    // page.
    if (const auto* unknown = std::get_if<ClassifiedAddress::UnknownInternal>(&got.value)) {
      EXPECT_EQ(unknown->name, *c["route"].as_string()) << canonical;
    }
  }
}

}  // namespace
}  // namespace parvello
