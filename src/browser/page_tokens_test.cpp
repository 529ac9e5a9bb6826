/*
 * Checks the tokens, the user agent, the string literals and the scripts filled with them. A
 * scripted random source makes the digit conversion predictable, while the process-wide tokens
 * come from the real source and are checked only by shape, length and identity. The script tests
 * look for whole statements in the filled text, so they depend on the wording of the embedded
 * scripts.
 */
#include "src/browser/page_tokens.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <thread>
#include <vector>

#include "src/browser/page_scripts.h"

namespace parvello {
namespace {

TEST(PageTokens, DigitsAreTheBytesInLowerHexWithLeadingZeros) {
  crypto::ScriptedRandom source;
  // The bytes 0x00, 0x01 and 0x0f would come out too short if leading zeros were lost, and 0xab or
  // 0xf0 would show swapped halves.
  const std::array<std::uint8_t, 16> bytes = {0x00, 0x01, 0xab, 0xcd, 0xef, 0x10, 0x0f, 0xf0,
                                              0x7f, 0x80, 0x99, 0x00, 0x00, 0x5a, 0xa5, 0xff};
  source.push_bytes(bytes);
  EXPECT_EQ(make_token_digits(source), "0001abcdef100ff07f809900005aa5ff");
  // After a failure the result must be empty, not digits of the zeroed buffer.
  source.push_failure();
  EXPECT_EQ(make_token_digits(source), "");
}

TEST(PageTokens, MadeOnceAndDistinct) {
  const std::regex digits("[0-9a-f]{32}");
  std::vector<const std::string*> seen(8);
  std::vector<std::thread> threads;
  // Eight threads race for the first call. Each keeps the address, not the text, so the comparison
  // below proves one shared object.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &shortcut_token(); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, &shortcut_token());

  EXPECT_TRUE(std::regex_match(shortcut_token(), digits));
  // The prefix has 16 characters and the digits 32, which makes 48.
  ASSERT_EQ(find_token().size(), 48u);
  EXPECT_TRUE(find_token().starts_with("__parvello_find_"));
  EXPECT_TRUE(std::regex_match(find_token().substr(16), digits));
  // Equal digits would mean that one token had been derived from the other.
  EXPECT_NE(find_token().substr(16), shortcut_token());
  EXPECT_EQ(find_token(), find_token());
}

TEST(PageTokens, UserAgentNamesThisSystemAndTheEngine) {
  const std::string ua = content_user_agent("102.0.5005.177");
  EXPECT_EQ(ua, "Mozilla/5.0 (" + std::string(CONTENT_USER_AGENT_PLATFORM) +
                    ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.177 Safari/537.36 "
                    "Edg/102.0.5005.177 Parvello/1.0.0-preview.13");
#if defined(__x86_64__)
  EXPECT_EQ(CONTENT_USER_AGENT_PLATFORM, "X11; Linux x86_64");
#endif
  EXPECT_EQ(ua.find("Windows"), std::string::npos);
}

TEST(PageTokens, JsStringLiteral) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nbreak\ttab\x01", R"("line\nbreak\ttab\u0001")"},
      {"</script>", R"("</script>")"},
      {"é\xE2\x80\xA8", "\"é\xE2\x80\xA8\""},  // U+2028 is left to the caller
      {std::string("a\xFF", 2), "\"a\xEF\xBF\xBD\""},
  };
  // The last case holds a lone 0xFF, which is not UTF-8 and must come out as the three bytes of
  // U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.in), c.out) << c.in;
}

TEST(PageScripts, ContentScriptIsFilledAtItsThreeInsertionPoints) {
  const std::string on = content_script("0123456789abcdef0123456789abcdef", true);
  EXPECT_NE(on.find(R"(const token = "0123456789abcdef0123456789abcdef";)"), std::string::npos);
  EXPECT_NE(on.find(R"(const scheme = "parvello-shortcut";)"), std::string::npos);
  EXPECT_NE(on.find("let autofillEnabled = true;"), std::string::npos);
  // No placeholder may be left over, whatever its name after the common prefix.
  EXPECT_EQ(on.find("__PARVELLO_"), std::string::npos);
  const std::string off = content_script("0123456789abcdef0123456789abcdef", false);
  EXPECT_NE(off.find("let autofillEnabled = false;"), std::string::npos);

  EXPECT_NE(content_script_template().find("__PARVELLO_SHORTCUT_TOKEN__"), std::string::npos);
  // The build wrote the browser's key table in.
  EXPECT_NE(on.find(R"("9": "jump-tab-9")"), std::string::npos);
  EXPECT_NE(on.find(R"("+": "zoom-in")"), std::string::npos);
  EXPECT_NE(dark_scheme_shim().find("prefers-color-scheme"), std::string::npos);
}

TEST(PageScripts, FindEngineScriptCarriesTheQuotedToken) {
  // The placeholder stands here twice, so a replacement that stopped after the first one would
  // fail.
  const std::string script = find_engine_script("const TOKEN = __TOKEN__; window[__TOKEN__] = 1;");
  const std::string quoted = "\"" + find_token() + "\"";
  EXPECT_EQ(script, "const TOKEN = " + quoted + "; window[" + quoted + "] = 1;");
}

}  // namespace
}  // namespace parvello
