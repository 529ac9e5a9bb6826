// The web-platform-tests URL data: every absolute-URL case of
// urltestdata.json, and the host to-ASCII cases of IdnaTestV2.json and
// toascii.json, read through the URL parser as the web platform's tests do.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/fs/test_data.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace parvello::url {
namespace {

// The data holds escapes of lone surrogates, which no UTF-8 text can carry;
// the web platform turns them into U+FFFD before a URL is parsed, and so
// does this before the JSON is read.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  const auto surrogate_at = [&text](std::size_t i, unsigned low, unsigned high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    unsigned value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = text[k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value >= low && value <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    if (surrogate_at(i, 0xd800, 0xdbff) && surrogate_at(i + 6, 0xdc00, 0xdfff)) {
      out.append(text, i, 12);
      i += 12;
    } else if (surrogate_at(i, 0xd800, 0xdfff)) {
      out.append("\\ufffd");
      i += 6;
    } else {
      out.append(text, i, 2);
      i += 2;
    }
  }
  return out;
}

json::Value load(const std::string& name) {
  const std::string path = fs::testing::test_data_path("url/" + name);
  auto value = json::parse(replace_lone_surrogate_escapes(fs::testing::read_test_data("url/" + name)));
  EXPECT_TRUE(value.has_value()) << path << ": " << (value ? "" : value.error().to_string());
  return value ? std::move(*value) : json::Value();
}

std::string text_of(const json::Value& v) {
  const std::string* s = v.as_string();
  return s != nullptr ? *s : std::string();
}

// The components as the web platform's URL object shows them.
std::string component(const Url& url, std::string_view name) {
  const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return std::string(url.scheme()) + ":";
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "host") return std::string(url.host()) + (port.empty() ? "" : ":" + port);
  if (name == "hostname") return std::string(url.host());
  if (name == "port") return port;
  if (name == "pathname") return std::string(url.path());
  const auto query = url.query().value_or("");
  if (name == "search") return query.empty() ? "" : "?" + std::string(query);
  const auto fragment = url.fragment().value_or("");
  if (name == "hash") return fragment.empty() ? "" : "#" + std::string(fragment);
  ADD_FAILURE() << "unknown component " << name;
  return {};
}

TEST(UrlWebPlatformTests, EveryAbsoluteUrlCase) {
  const json::Value cases = load("urltestdata.json");
  ASSERT_TRUE(cases.is_array());
  int total = 0;
  int passed = 0;
  for (const json::Value& c : *cases.as_array()) {
    if (!c.is_object() || !c["base"].is_null() || c.find("base") == nullptr) continue;
    ++total;
    const std::string input = text_of(c["input"]);
    SCOPED_TRACE(input);
    auto url = parse(input);
    if (c["failure"].as_bool().value_or(false)) {
      EXPECT_FALSE(url.has_value()) << url->href();
      passed += url.has_value() ? 0 : 1;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "refused: " << error_text(url.error());
      continue;
    }
    bool all = true;
    for (const char* name :
         {"href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"}) {
      if (c.find(name) == nullptr) continue;
      const std::string got = component(*url, name);
      EXPECT_EQ(got, text_of(c[name])) << name;
      all = all && got == text_of(c[name]);
    }
    passed += all ? 1 : 0;
  }
  std::cout << "urltestdata.json: " << passed << "/" << total << " absolute-URL cases pass\n";
  EXPECT_EQ(total, 555);
}

// Whether the linked ICU knows every code point of a UTF-8 text: newer
// characters are refused by an older ICU as unassigned.
bool icu_knows_all(std::string_view text) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
    if (c < 0 || !u_isdefined(c)) return false;
  }
  return true;
}

TEST(UrlWebPlatformTests, IdnaToAscii) {
  for (const char* file : {"IdnaTestV2.json", "toascii.json"}) {
    const json::Value cases = load(file);
    ASSERT_TRUE(cases.is_array());
    int total = 0;
    int passed = 0;
    int unknown_to_icu = 0;
    for (const json::Value& c : *cases.as_array()) {
      if (!c.is_object()) continue;
      const std::string input = text_of(c["input"]);
      // An empty host cannot be written into a URL.
      if (input.empty()) continue;
      ++total;
      SCOPED_TRACE(std::string(file) + ": " + input);
      auto url = parse("https://" + input + "/x");
      if (c["output"].is_null()) {
        EXPECT_FALSE(url.has_value()) << url->host();
        passed += url.has_value() ? 0 : 1;
        continue;
      }
      const std::string want = text_of(c["output"]);
      if (url && url->host() == want) {
        ++passed;
      } else if (!icu_knows_all(input)) {
        ++unknown_to_icu;
      } else {
        ADD_FAILURE() << (url ? "got " + std::string(url->host()) : "refused: " + std::string(error_text(url.error())))
                      << ", want " << want;
      }
    }
    std::cout << file << ": " << passed << "/" << total << " pass, " << unknown_to_icu
              << " hold characters newer than the installed ICU\n";
  }
}

}  // namespace
}  // namespace parvello::url
