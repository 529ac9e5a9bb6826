/*
 * Tests the page answers that can be built without a running app: which selectors count as marked
 * fields, the exact script texts, which submissions become save offers, and how strictly the
 * page's records are read. The last test covers the payload and row text of an added login.
 * Scripts and JSON are compared as whole strings, so a change in spacing or key order fails here.
 */
#include "src/murzen/commands/page_answers.h"

#include <gtest/gtest.h>

#include "src/dispatch/event_emit.h"
#include "src/murzen/commands/add_login_item.h"

namespace parvello::murzen {
namespace {

TEST(PageAnswers, OnlyMarkedFieldsCanBeFilled) {
  // Leading zeros are fine, since only the digits' presence matters. The near misses include a
  // non-ASCII digit, whose bytes lie outside '0' to '9', and a changed letter case in the prefix.
  const std::pair<const char*, bool> cases[] = {
      {"[data-parvello-fill-1]", true},    {"[data-parvello-fill-0042]", true},   {"[data-parvello-fill-]", false},
      {"[data-parvello-fill-1]x", false},  {"x[data-parvello-fill-1]", false},    {"[data-parvello-fill-1a]", false},
      {"[data-parvello-fill-1 ]", false},  {"[data-parvello-fill-١]", false},     {"[DATA-parvello-fill-1]", false},
      {"#password", false},                {"", false},
  };
  for (const auto& [selector, ok] : cases) EXPECT_EQ(is_fill_selector(selector), ok) << selector;
}

TEST(PageAnswers, ScriptsCarryJsonLiterals) {
  EXPECT_EQ(candidates_script("[]", CandidatesLock::Locked),
            "window.__parvelloCandidates && window.__parvelloCandidates([], true);");
  EXPECT_EQ(candidates_script("[]", CandidatesLock::CannotUnlock),
            "window.__parvelloCandidates && window.__parvelloCandidates([], false, true);");
  EXPECT_EQ(candidates_script(R"([{"id":"a"}])", CandidatesLock::Open),
            R"(window.__parvelloCandidates && window.__parvelloCandidates([{"id":"a"}], false);)");
  // The value holds a quote, a backslash and a real line break, which must all come out escaped.
  // The closing script tag stays as it is because the text is evaluated, not placed in HTML.
  EXPECT_EQ(fill_script("https://a.test", "[data-parvello-fill-3]", "p\"\\\n</script>"),
            R"(location.origin === "https://a.test" && window.__parvelloFill && )"
            R"(window.__parvelloFill("[data-parvello-fill-3]", "p\"\\\n</script>");)");
}

TEST(PageAnswers, SaveOffersFollowTheRecordedAddress) {
  std::string two_byte;
  // 4096 characters of two bytes each make 8192 bytes, so a limit that counted bytes would wrongly
  // refuse this password.
  for (int i = 0; i < 4096; ++i) two_byte += "\xc3\xa9";
  struct Case {
    const char* name;
    std::string url;
    Submitted submitted;
    std::optional<std::string> title;  // none: no offer
    std::string origin;
  };
  // The origin drops port 80 for http, being the default, but keeps 8443 for https.
  const Case cases[] = {
      {"4096 two-byte", "https://a.test/x?y", {"T", "u", two_byte}, "T", "https://a.test"},
      {"4097 two-byte", "https://a.test/", {"T", "u", two_byte + "\xc3\xa9"}, std::nullopt, ""},
      {"empty password", "https://a.test/", {"T", "u", ""}, std::nullopt, ""},
      {"spaces title", "http://shop.test:80/p", {"   ", "", "pw"}, "shop.test", "http://shop.test"},
      {"port kept", "https://a.test:8443/x", {"T", "u", "pw"}, "T", "https://a.test:8443"},
      {"about page", "about:blank", {"T", "u", "pw"}, std::nullopt, ""},
      {"local file", "file:///home/a/login.html", {"T", "u", "pw"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto offer = build_password_save_offer("tab-1", c.url, c.submitted);
    // The expected title doubles as the flag for whether an offer is due at all.
    ASSERT_EQ(offer.has_value(), c.title.has_value()) << c.name;
    if (!offer) continue;
    EXPECT_EQ(offer->title, *c.title) << c.name;
    EXPECT_EQ(offer->url, c.origin) << c.name;
    EXPECT_EQ(offer->password, c.submitted.password) << c.name;
  }
  // 150 spaces and 50 x make 200 characters. Cutting at 160 leaves the spaces and ten x, which is
  // not blank, so the title is kept untrimmed. Trimming first would give the 50 x instead.
  std::string long_title(150, ' ');
  long_title += std::string(50, 'x');
  auto cut = build_password_save_offer("tab-2", "https://a.test/", {long_title, std::string(600, 'u'), "pw"});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->title, long_title.substr(0, 160));
  EXPECT_EQ(cut->username.size(), 512u);
  // The offer as the `password-save-offer` event carries it.
  EXPECT_EQ(json::write(event_payload<"password-save-offer">(
                *build_password_save_offer("tab-3", "https://a.test/", {"T", "", "p"}))),
            R"({"tabId":"tab-3","title":"T","username":"","password":"p","url":"https://a.test"})");
}

TEST(PageAnswers, RecordsAreReadStrictly) {
  // Only the request is required; the other members may be left out, but a wrong type or a
  // repeated name is refused.
  EXPECT_TRUE(json::read<Pick>(R"({"request":"candidates","host":"x"})"));
  EXPECT_FALSE(json::read<Pick>(R"({"host":"x"})"));
  EXPECT_FALSE(json::read<Pick>(R"({"request":"fill","itemId":5})"));
  EXPECT_FALSE(json::read<Pick>(R"({"request":"fill","request":"fill"})"));
  // An array with the values in member order is refused too, as the record takes objects only.
  EXPECT_FALSE(json::read<Pick>(R"(["candidates"])"));
  EXPECT_FALSE(json::read<Submitted>(R"({"title":"t","password":"p"})"));
  EXPECT_FALSE(json::read<Submitted>(R"({"title":"t","username":null,"password":"p"})"));
  // Unknown members and a trailing blank are tolerated, unlike the stray x in the next case.
  EXPECT_TRUE(json::read<Submitted>(R"({"title":"t","username":"","password":"p","extra":1} )"));
  EXPECT_FALSE(json::read<Submitted>(R"({"title":"t","username":"","password":"p"} x)"));
}

TEST(AddLoginItem, PayloadKeepsThePasswordAsGiven) {
  struct Case {
    const char* title;
    const char* username;
    const char* password;
    const char* url;
    const char* json;
  };
  // Title, username and address lose their outer blanks, and a blank username becomes null. The
  // password keeps its blanks, so " pw " stays whole, yet one made of blanks alone also becomes
  // null. A blank address gives an empty list.
  const Case cases[] = {
      {" Bank ", "   ", " pw ", "x.test",
       R"({"type":"login","title":"Bank","urls":["x.test"],"fields":{"password":" pw ","username":null},"notes":"","tags":[]})"},
      {"  ", " ann ", "   ", " ",
       R"({"type":"login","title":"","urls":[],"fields":{"password":null,"username":"ann"},"notes":"","tags":[]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_payload_json(login_payload(c.title, c.username, c.password, c.url)), c.json) << c.title;
  }
  // These 41 bytes are split into a nonce of 24 and a ciphertext of 17, written as 48 and 34 hex
  // digits.
  const std::vector<std::uint8_t> sealed(24 + 17, 7);
  const std::string row = new_item_row_json("id-1", "v", "u", 3, sealed, std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(row, R"({"ciphertext":"\\x0707070707070707070707070707070707","id":"id-1","key_version":3,)"
                 R"("nonce":"\\x070707070707070707070707070707070707070707070707","owner_id":"u","schema_version":1,)"
                 R"("vault_id":"v","wrapped_item_key":"\\x0102"})");
}

}  // namespace
}  // namespace parvello::murzen
