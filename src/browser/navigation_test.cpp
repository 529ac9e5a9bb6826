#include "src/browser/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include "tests/support/test_paths.h"

namespace parvello {
namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

NavigationRules rules() {
  NavigationRules r;
  r.shortcut_token = kToken;
  r.identity_host = "id.example.test";
  return r;
}

url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return u.value_or(url::Url{});
}

// A one-line picture of a decision, for the tables below.
std::string describe(const NavigationDecision& d) {
  std::string out = d.allow ? "allow" : "cancel";
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, nav_action::SignIn>) out += " sign-in " + a.callback.href();
        if constexpr (std::is_same_v<A, nav_action::Shortcut>) out += " shortcut " + a.intent;
        if constexpr (std::is_same_v<A, nav_action::External>) out += " external " + a.url.href();
        if constexpr (std::is_same_v<A, nav_action::Context>) {
          out += " context link=" + a.request.link.value_or("-") + " text=" + a.request.text.value_or("-");
        }
      },
      d.action);
  if (d.log) out += " | " + *d.log;
  return out;
}

TEST(NavigationHook, Decisions) {
  const std::string s = "parvello-shortcut://" + kToken;
  const struct {
    std::string url;
    std::string decision;
  } cases[] = {
      {s + "/find", "cancel shortcut find"},
      {s + "/find?x=1", "cancel shortcut find"},
      {s + "//find", "cancel shortcut find"},
      {"parvello-shortcut://user:pw@" + kToken + ":99/reload", "cancel shortcut reload"},
      {s + "/find/", "cancel"},
      {s + "/", "cancel"},
      {s + "/%66ind", "cancel"},
      {s + "/Find", "cancel"},
      {"parvello-shortcut://0123456789ABCDEF0123456789ABCDEF/find", "cancel"},
      {"parvello-shortcut:///find", "cancel"},
      {"parvello-shortcut:find", "cancel"},
      {s + "/context", "cancel context link=- text=-"},
      {s + "/context?link=https%3A%2F%2Fa.test%2F&text=+hi+", "cancel context link=https://a.test/ text= hi "},
      {"parvello://auth/callback?code=1", "cancel sign-in parvello://auth/callback?code=1"},
      {"parvello://auth/callback#x", "cancel"},
      {"parvello://history", "cancel"},
      {"https://id.example.test/auth/connect/redirecting?url=parvello%3A%2F%2Fauth%2Fcallback%3Fcode%3D2",
       "cancel sign-in parvello://auth/callback?code=2"},
      {"mailto:a@example.com", "cancel external mailto:a@example.com"},
      {"magnet:?xt=urn:x", "cancel external magnet:?xt=urn:x"},
      {"https://example.com/", "allow | [NAV] allow https://example.com/"},
      {"about:blank", "allow | [NAV] allow about:blank"},
      {"https://localhost:9999/", "cancel | [NAV] refuse https://localhost:9999/"},
      {"http://127.1/", "cancel | [NAV] refuse http://127.0.0.1/"},
      {"http://[::1]:80/", "cancel | [NAV] refuse http://[::1]/"},
      {"http://127.0.0.2/", "allow | [NAV] allow http://127.0.0.2/"},
      {"http://a.localhost/", "allow | [NAV] allow http://a.localhost/"},
      // Addresses of other schemes may carry the page's content: the line
      // keeps their scheme and size alone.
      {"parvello-app://localhost/index.html", "cancel | [NAV] refuse parvello-app: (35 bytes)"},
      {"file:///etc/passwd", "cancel | [NAV] refuse file: (18 bytes)"},
      {"data:text/html,hi", "cancel | [NAV] refuse data: (17 bytes)"},
      {"data:text/html,<p>ann@example.com paid 42.00</p>", "cancel | [NAV] refuse data: (48 bytes)"},
      {"blob:https://shop.test/2b1f4c3e", "cancel | [NAV] refuse blob: (31 bytes)"},
      {"javascript:alert(1)", "cancel | [NAV] refuse javascript: (19 bytes)"},
      {"https://ann:hunter2@example.com/x", "allow | [NAV] allow https://ann@example.com/x"},
      {"https://:hunter2@example.com/", "allow | [NAV] allow https://example.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(decide_navigation(parsed(c.url), rules(), "main", "tab-1", host::UserGesture::Present,
                                         PagePrivacy::Ordinary)),
              c.decision)
        << c.url;
  }
}

// An address for another program goes to the system only after the user's
// own gesture: a page's timer or load hands nothing over, and the line keeps
// the scheme alone, none of what the address carries.
TEST(NavigationHook, AddressesForOtherProgramsNeedTheUsersGesture) {
  const std::string body = "?body=receipt%207731%20ann%40example.com";
  for (const std::string scheme : {"mailto", "tel", "sms", "callto", "webcal", "magnet"}) {
    const std::string address = scheme + ":x" + body;
    EXPECT_EQ(describe(decide_navigation(parsed(address), rules(), "main", "tab-1", host::UserGesture::Present,
                                         PagePrivacy::Ordinary)),
              "cancel external " + parsed(address).href());
    EXPECT_EQ(describe(decide_navigation(parsed(address), rules(), "main", "tab-1", host::UserGesture::Absent,
                                         PagePrivacy::Ordinary)),
              "cancel | [NAV] refuse " + scheme + ": without a user gesture");
  }
  // Every other decision is the same either way.
  for (const std::string& address :
       std::vector<std::string>{"https://example.com/", "about:blank", "data:text/html,hi", "http://127.0.0.1/",
                                "parvello://auth/callback?code=1", "parvello-shortcut://" + kToken + "/find"}) {
    EXPECT_EQ(describe(decide_navigation(parsed(address), rules(), "main", "tab-1", host::UserGesture::Absent,
                                         PagePrivacy::Ordinary)),
              describe(decide_navigation(parsed(address), rules(), "main", "tab-1", host::UserGesture::Present,
                                         PagePrivacy::Ordinary)))
        << address;
  }
}

// When the opener fails, its line names the address by scheme and size,
// also where the opener's own reason repeats it.
TEST(NavigationHook, AFailedOpenLogsNoAddress) {
  const url::Url mail = parsed("mailto:ann@example.com?body=receipt%207731");
  const std::string summary = address_summary(mail);
  EXPECT_EQ(external_open_failure_line(mail, "could not start xdg-open: No such file or directory"),
            "parvello: could not open `" + summary + "`: could not start xdg-open: No such file or directory");
  EXPECT_EQ(external_open_failure_line(mail, "refusing to open `" + mail.href() + "` or `" + mail.href() + "`"),
            "parvello: could not open `" + summary + "`: refusing to open `" + summary + "` or `" + summary + "`");
}

// The page script reads the same key table as the chrome: every action a
// key gives there must be an intent the hook carries out.
TEST(NavigationHook, EveryActionOfTheKeyTableIsAnIntent) {
  const std::string path = std::string(PARVELLO_SOURCE_DIR) + "/ui/src/chrome/key_table.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  auto table = json::parse(text.str());
  ASSERT_TRUE(table) << table.error().message;
  std::size_t keys = 0;
  for (const char* rows : {"plain", "alt", "ctrl", "ctrl_shift"}) {
    const auto* map = (*table)[rows].as_object();
    ASSERT_TRUE(map && !map->empty()) << rows;
    for (const auto& [key, action] : *map) {
      ++keys;
      const std::string intent = *action.as_string();
      EXPECT_EQ(describe(decide_navigation(parsed("parvello-shortcut://" + kToken + "/" + intent), rules(), "main", "t",
                                           host::UserGesture::Absent, PagePrivacy::Ordinary)),
                "cancel shortcut " + intent)
          << rows << " " << key;
    }
  }
  EXPECT_GE(keys, 30u);
}

TEST(NavigationHook, ContextRequestCarriesTheHookLabelsAndItsLimits) {
  const std::string s = "parvello-shortcut://" + kToken + "/context?";
  const std::string link2048(2048, 'a');
  const std::string text300 = "  " + std::string(298, 'x');
  auto request = [&](const std::string& query) { return parse_context_request("window-2", "tab-7", parsed(s + query)); };

  EXPECT_EQ(request(""), (ContextMenuRequest{"window-2", "tab-7", std::nullopt, std::nullopt, false}));
  EXPECT_EQ(request("link=" + link2048).link, link2048);
  EXPECT_EQ(request("link=first&link=" + link2048 + "b").link, "first");
  // Bytes count, so two-byte characters can push a 2048-character link out.
  EXPECT_EQ(request("link=" + std::string(2047, 'a') + "%C3%A9").link, std::nullopt);
  EXPECT_EQ(request("text=one&text=two").text, "two");
  EXPECT_EQ(request("text=one&text=%20%20").text, "one");
  EXPECT_EQ(request("text=" + text300).text, text300.substr(0, 240));
  EXPECT_EQ(request("text=%E2%82%AC").text, "\xE2\x82\xAC");
  EXPECT_EQ(request("other=1&&=&link").link, "");
}

TEST(NavigationHook, FindUrlQueryValueWalksThePairs) {
  std::string_view cursor = "a=1&url=x%2By+z&url=second";
  EXPECT_EQ(find_url_query_value(cursor), "x+y z");
  EXPECT_EQ(find_url_query_value(cursor), "second");
  EXPECT_EQ(find_url_query_value(cursor), std::nullopt);
  EXPECT_TRUE(cursor.empty());
}

TEST(NavigationHook, SignInCallbackRules) {
  const struct {
    std::string url;
    bool callback;
  } cases[] = {
      {"parvello://auth/callback", true},
      {"parvello://auth/callback?code=1&state=2", true},
      {"parvello://AUTH/callback", false},  // opaque hosts keep their case
      {"parvello://auth/callback/", false},
      {"parvello://auth:1/callback", false},
      {"parvello://u@auth/callback", false},
      {"parvello://u:p@auth/callback", false},
      {"parvello://:p@auth/callback", false},
      {"parvello://auth/callback#f", false},
      {"parvello://auth/callback?code=1#", false},
      {"parvello://auth/Callback", false},
      {"PARVELLO://auth/callback", true},  // the parser lower-cases the scheme
      {"parvello://auth/callback?" + std::string(8200, 'q'), false},
      // The whole text may be 8192 bytes, not one more.
      {"parvello://auth/callback?" + std::string(8192 - 25, 'q'), true},
      {"parvello://auth/callback?" + std::string(8193 - 25, 'q'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_sign_in_callback_url(parsed(c.url)), c.callback) << c.url;

  const std::string page = "https://id.example.test/auth/connect/redirecting?";
  const std::string inner = "url=parvello%3A%2F%2Fauth%2Fcallback";
  EXPECT_TRUE(sign_in_callback_from_redirect_page(parsed(page + inner), rules()));
  EXPECT_FALSE(sign_in_callback_from_redirect_page(parsed(page + inner + "&" + inner), rules()));
  EXPECT_FALSE(sign_in_callback_from_redirect_page(parsed(page + "url=https%3A%2F%2Fx.test%2F"), rules()));
  EXPECT_FALSE(sign_in_callback_from_redirect_page(parsed(page + inner + "#f"), rules()));
  EXPECT_FALSE(sign_in_callback_from_redirect_page(parsed("http://id.example.test/auth/connect/redirecting?" + inner), rules()));
  EXPECT_FALSE(sign_in_callback_from_redirect_page(parsed("https://id.example.test:444/auth/connect/redirecting?" + inner), rules()));
}

std::string describe(const NewWindowDecision& d) {
  std::string out;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, window_action::OpenLink>) out = "link " + a.target.href();
        if constexpr (std::is_same_v<A, window_action::SignIn>) out = "sign-in " + a.callback.href();
        if constexpr (std::is_same_v<A, window_action::Popup>) {
          out = std::string(popup_kind_word(a.kind)) + " " + a.url + " " + std::to_string(int(a.size.width)) + "x" +
                std::to_string(int(a.size.height));
          if (a.placement == host::NewPagePlacement::Behind) out += " behind";
        }
        if constexpr (std::is_same_v<A, window_action::NotOpened>) out = "nothing";
      },
      d.action);
  if (d.log) out += " | " + *d.log;
  return out;
}

TEST(NewWindowHook, Decisions) {
  const std::string link = "parvello-shortcut://" + kToken + "/open-link?url=";
  const std::optional<PopupSize> none;
  const PopupSize sized{800, 600};
  // An address that is not http or https opens nothing, as a tab or as a
  // window: read as typed text it would be a search of the page's content.
  // The line keeps its scheme and size.
  const auto not_opened = [](std::string_view kind, std::string_view scheme, const std::string& url) {
    return "nothing | [POPUP] " + std::string(kind) + " " + std::string(scheme) + ": (" +
           std::to_string(url.size()) + " bytes) not opened";
  };
  const std::string receipt = "data:text/html,<h1>Receipt</h1><p>ann@example.com paid 42.00</p>";
  const std::string blob = "blob:https://shop.test/2b1f4c3e-5d6a-4b7c-8d9e-0f1a2b3c4d5e";
  const struct {
    std::string url;
    std::optional<PopupSize> size;
    std::string decision;
  } cases[] = {
      {link + "HTTPS%3A%2F%2FExample.COM", none, "link https://example.com/"},
      {link + "https%3A%2F%2Fa.test%2Fx&other=1", PopupSize{800, 600}, "link https://a.test/x"},
      // A hand-off that is not one is the shortcut address itself, which
      // opens nothing (nor does its token reach a search).
      {link, none, not_opened("tab", "parvello-shortcut", link)},
      {link + "ftp%3A%2F%2Fa.test%2F", none, not_opened("tab", "parvello-shortcut", link + "ftp%3A%2F%2Fa.test%2F")},
      {link + "data%3Atext%2Fhtml%2Cx", none, not_opened("tab", "parvello-shortcut", link + "data%3Atext%2Fhtml%2Cx")},
      {link + "http%3A%2F%2F127.0.0.1%2F", none, not_opened("tab", "parvello-shortcut", link + "http%3A%2F%2F127.0.0.1%2F")},
      {link + "x&url=https%3A%2F%2Fa.test%2F", none, not_opened("tab", "parvello-shortcut", link + "x&url=https%3A%2F%2Fa.test%2F")},
      {link + "https%3A%2F%2Fa.test%2F#f", sized, not_opened("window", "parvello-shortcut", link + "https%3A%2F%2Fa.test%2F#f")},
      {receipt, none, not_opened("tab", "data", receipt)},
      {receipt, sized, not_opened("window", "data", receipt)},
      {blob, none, not_opened("tab", "blob", blob)},
      {blob, sized, not_opened("window", "blob", blob)},
      {"about:blank", none, not_opened("tab", "about", "about:blank")},
      {"about:blank", sized, not_opened("window", "about", "about:blank")},
      {"javascript:alert(document.cookie)", none, not_opened("tab", "javascript", "javascript:alert(document.cookie)")},
      {"file:///etc/passwd", none, not_opened("tab", "file", "file:///etc/passwd")},
      {"parvello://history", none, not_opened("tab", "parvello", "parvello://history")},
      {"parvello-app://localhost/index.html", sized, not_opened("window", "parvello-app", "parvello-app://localhost/index.html")},
      {"parvello://auth/callback?c=1", none, "sign-in parvello://auth/callback?c=1"},
      // Loopback web addresses open as ever; the tab's page then refuses them.
      {"http://127.0.0.1:8000/x", none, "tab http://127.0.0.1:8000/x 0x0 | [POPUP] tab http://127.0.0.1:8000/x"},
      {"https://a.test/p", none, "tab https://a.test/p 0x0 | [POPUP] tab https://a.test/p"},
      {"https://a.test/p", PopupSize{100, 5000}, "window https://a.test/p 240x1080 | [POPUP] window https://a.test/p"},
      {"https://a.test/p", PopupSize{800, 600}, "window https://a.test/p 800x600 | [POPUP] window https://a.test/p"},
      {"https://u:secret@a.test/", none, "tab https://u:secret@a.test/ 0x0 | [POPUP] tab https://u@a.test/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(decide_new_window(parsed(c.url), c.size, rules(), host::UserGesture::Present,
                                         host::NewPagePlacement::Front, PagePrivacy::Ordinary)),
              c.decision)
        << c.url;
  }
}

// A popup no gesture asked for opens nothing, from whichever frame it came:
// the link hand-off, a tab, a window. The sign-in hand-off opens nothing the
// user sees and goes on.
TEST(NewWindowHook, PopupsNeedTheUsersGesture) {
  const std::optional<PopupSize> none;
  const std::string link = "parvello-shortcut://" + kToken + "/open-link?url=https%3A%2F%2Fa.test%2F";
  const struct {
    std::string url;
    std::optional<PopupSize> size;
    std::string decision;
  } cases[] = {
      {"https://outside.test/ad", none,
       "nothing | [POPUP] tab https: (23 bytes) not opened without a user gesture"},
      {"https://outside.test/ad", PopupSize{800, 600},
       "nothing | [POPUP] window https: (23 bytes) not opened without a user gesture"},
      {link, none, "nothing | [POPUP] tab parvello-shortcut: (" + std::to_string(link.size()) +
                       " bytes) not opened without a user gesture"},
      {"data:text/html,x", none, "nothing | [POPUP] tab data: (16 bytes) not opened without a user gesture"},
      {"parvello://auth/callback?c=1", none, "sign-in parvello://auth/callback?c=1"},
  };
  for (const auto& c : cases) {
    for (auto placement : {host::NewPagePlacement::Front, host::NewPagePlacement::Behind}) {
      EXPECT_EQ(describe(decide_new_window(parsed(c.url), c.size, rules(), host::UserGesture::Absent, placement,
                                           PagePrivacy::Ordinary)),
                c.decision)
          << c.url;
    }
  }
}

// A middle-click or Ctrl+click asks for the tab behind the current one; a
// sized popup is a window, which comes in front.
TEST(NewWindowHook, ATabTheGestureAsksBehindOpensBehind) {
  const auto decide = [](std::optional<PopupSize> size) {
    return describe(decide_new_window(parsed("https://a.test/p"), size, rules(), host::UserGesture::Present,
                                      host::NewPagePlacement::Behind, PagePrivacy::Ordinary));
  };
  EXPECT_EQ(decide(std::nullopt), "tab https://a.test/p 0x0 behind | [POPUP] tab https://a.test/p");
  EXPECT_EQ(decide(PopupSize{800, 600}), "window https://a.test/p 800x600 | [POPUP] window https://a.test/p");
}

TEST(PageAddresses, OnlyWebAddressesOpen) {
  EXPECT_EQ(page_web_address("HTTPS://Shop.TEST/a b"), "https://shop.test/a%20b");
  EXPECT_EQ(page_web_address("http://127.0.0.2:8000"), "http://127.0.0.2:8000/");
  for (const char* other : {"data:text/html,<p>ann@example.com</p>", "blob:https://shop.test/2b1f", "about:blank",
                            "javascript:alert(1)", "file:///etc/passwd", "parvello//history", "example.com",
                            "two words", "", "https://"}) {
    EXPECT_EQ(page_web_address(other), std::nullopt) << other;
  }
  EXPECT_EQ(address_summary(parsed("data:text/html,<p>ann@example.com</p>")), "data: (37 bytes)");
}

// Every log line that names a page's address names it for an ordinary page
// and leaves it out for a private window's, whatever the address carries.
TEST(PageLogLines, APrivatePagesAddressStaysOutOfEveryLine) {
  const std::string address = "https://ann:hunter2@bank.example:8443/acct?id=42#top";
  const url::Url url = parsed(address);
  const auto nav = [&](std::string_view text, PagePrivacy privacy) {
    return decide_navigation(parsed(text), rules(), "window-3", "tab-7", host::UserGesture::Present, privacy).log;
  };
  const auto popup = [&](std::optional<PopupSize> size, PagePrivacy privacy) {
    return decide_new_window(url, size, rules(), host::UserGesture::Present, host::NewPagePlacement::Front, privacy)
        .log;
  };
  const struct {
    std::string what;
    std::function<std::optional<std::string>(PagePrivacy)> line;
    std::string ordinary;
    std::string in_private;
  } cases[] = {
      {"navigation allowed", [&](PagePrivacy p) { return nav(address, p); },
       "[NAV] allow https://ann@bank.example:8443/acct?id=42#top", "[NAV] allow (private page)"},
      {"navigation refused", [&](PagePrivacy p) { return nav("http://127.0.0.1/bank.example", p); },
       "[NAV] refuse http://127.0.0.1/bank.example", "[NAV] refuse (private page)"},
      {"address that does not parse", [&](PagePrivacy p) { return "[NAV] refuse " + address_for_log("bank.example x", rules(), p); },
       "[NAV] refuse bank.example x", "[NAV] refuse (private page)"},
      {"load", [&](PagePrivacy p) { return load_started_line(address, rules(), p); },
       "[LOAD] https://ann@bank.example:8443/acct?id=42#top", "[LOAD] (private page)"},
      {"popup tab", [&](PagePrivacy p) { return popup(std::nullopt, p); },
       "[POPUP] tab https://ann@bank.example:8443/acct?id=42#top", "[POPUP] tab (private page)"},
      {"popup window", [&](PagePrivacy p) { return popup(PopupSize{800, 600}, p); },
       "[POPUP] window https://ann@bank.example:8443/acct?id=42#top", "[POPUP] window (private page)"},
      {"navigation to no web address", [&](PagePrivacy p) { return nav("unknownscheme:ann@bank.example", p); },
       "[NAV] refuse unknownscheme: (30 bytes)", "[NAV] refuse (private page)"},
      {"popup of no web address",
       [&](PagePrivacy p) {
         return decide_new_window(parsed("magnet:?xt=ann"), std::nullopt, rules(), host::UserGesture::Present,
                                  host::NewPagePlacement::Front, p)
             .log;
       },
       "[POPUP] tab magnet: (14 bytes) not opened", "[POPUP] tab (private page) not opened"},
      {"popup with no press",
       [&](PagePrivacy p) {
         return decide_new_window(url, std::nullopt, rules(), host::UserGesture::Absent, host::NewPagePlacement::Front,
                                  p)
             .log;
       },
       "[POPUP] tab https: (52 bytes) not opened without a user gesture",
       "[POPUP] tab (private page) not opened without a user gesture"},
      {"popup that failed", [&](PagePrivacy p) { return popup_failure_line(address, "no window", rules(), p); },
       "parvello: could not open a popup for `https://ann@bank.example:8443/acct?id=42#top`: no window",
       "parvello: could not open a popup for `(private page)`: no window"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.line(PagePrivacy::Ordinary), c.ordinary) << c.what;
    const std::optional<std::string> in_private = c.line(PagePrivacy::Private);
    EXPECT_EQ(in_private, c.in_private) << c.what;
    EXPECT_EQ(in_private.value_or("").find("bank"), std::string::npos) << c.what;
  }
}

TEST(NavigationHook, LoggedAddressesCarryNoSecrets) {
  EXPECT_EQ(address_for_log("https://ann:hunter2@a.test/p?q=1", rules(), PagePrivacy::Ordinary),
            "https://ann@a.test/p?q=1");
  EXPECT_EQ(address_for_log("https://a.test/", rules(), PagePrivacy::Ordinary), "https://a.test/");
  EXPECT_EQ(address_for_log("parvello-shortcut://" + kToken + "/find", rules(), PagePrivacy::Ordinary),
            "parvello-shortcut://(token)/find");
  EXPECT_EQ(address_for_log("not a url " + kToken, rules(), PagePrivacy::Ordinary), "not a url (token)");
  // The sign-in's authorize page loses its query (state, code challenge) in
  // the log and on disk; the identity service's other pages, and the same
  // path elsewhere, keep theirs.
  const std::string authorize = "https://id.example.test/auth/connect/login?client_id=c&state=S3CR3T#f";
  EXPECT_EQ(address_for_log(authorize, rules(), PagePrivacy::Ordinary),
            "https://id.example.test/auth/connect/login");
  EXPECT_EQ(address_to_keep(authorize, rules()), "https://id.example.test/auth/connect/login");
  for (const char* kept : {"https://id.example.test/id/home?tab=1", "https://other.test/auth/connect/login?state=x",
                           "http://id.example.test/auth/connect/login?state=x",
                           "https://id.example.test:8443/auth/connect/login?state=x"}) {
    EXPECT_EQ(address_to_keep(kept, rules()), kept);
    EXPECT_EQ(address_for_log(kept, rules(), PagePrivacy::Ordinary), kept);
  }
}

TEST(NewWindowHook, PopupSizeClamp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    PopupSize in;
    PopupSize out;
  } cases[] = {
      {{100, 5000}, {240, 1080}}, {{800, 600}, {800, 600}},     {{nan, nan}, {240, 160}},
      {{inf, inf}, {240, 160}},   {{-inf, -5}, {240, 160}},     {{1440, 160}, {1440, 160}},
      {{1441, 1081}, {1440, 1080}}, {{239.5, 160.5}, {240, 160.5}},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_popup_size(c.in), c.out) << c.in.width << "x" << c.in.height;
}

TEST(NewWindowHook, PopupRequestPayload) {
  EXPECT_EQ(json::write(popup_request_payload("https://a.test/", 42, host::NewPagePlacement::Front)),
            R"({"background":false,"predecessorVisitId":42,"url":"https://a.test/"})");
  EXPECT_EQ(json::write(popup_request_payload("https://a.test/", std::nullopt, host::NewPagePlacement::Behind)),
            R"({"background":true,"predecessorVisitId":null,"url":"https://a.test/"})");
}

}  // namespace
}  // namespace parvello
