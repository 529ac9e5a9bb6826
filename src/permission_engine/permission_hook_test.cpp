#include "src/permission_engine/permission_hook.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

std::optional<SiteOrigin> site_of(std::string_view url) { return origin_of_url(url); }

// The decision is the requesting origin's, wherever its frame sits: a frame
// of another site on the page asks in its own name, and the page's own
// decision never answers for it.
TEST(PermissionHook, DecidesByTheRequestingOriginNeverTheTopLevelOne) {
  SiteStore store(std::nullopt);  // in memory, as the private store
  ASSERT_TRUE(set_site_permission_state(store, *site_of("https://frame.example/"), PermissionKind::Camera,
                                        PermissionState::Allow));
  ASSERT_TRUE(set_site_permission_state(store, *site_of("https://page.example/"), PermissionKind::Camera,
                                        PermissionState::Block));
  ASSERT_TRUE(set_site_permission_state(store, *site_of("https://page.example/"), PermissionKind::Autoplay,
                                        PermissionState::Block));
  struct Case {
    const char* requester;  // none: the request has no origin
    const char* top_level;
    PermissionKind kind;
    RequestDecision decision;
  } cases[] = {
      {"https://frame.example/x", "https://page.example/", PermissionKind::Camera, RequestDecision::Allow},
      {"https://page.example/", "https://frame.example/", PermissionKind::Camera, RequestDecision::Block},
      {"https://page.example/a", "https://page.example/b", PermissionKind::Camera, RequestDecision::Block},
      // Nothing stored for the frame: it is asked, whatever the page holds.
      {"https://other.example/", "https://page.example/", PermissionKind::Camera, RequestDecision::Prompt},
      {"https://other.example/", "https://frame.example/", PermissionKind::Camera, RequestDecision::Prompt},
      // The kind's default answers for an origin with nothing stored.
      {"https://other.example/", "https://page.example/", PermissionKind::Autoplay, RequestDecision::Allow},
      {"https://page.example/", "https://other.example/", PermissionKind::Autoplay, RequestDecision::Block},
      // Another scheme or port is another origin.
      {"http://frame.example/", "https://page.example/", PermissionKind::Camera, RequestDecision::Prompt},
      {"https://frame.example:8443/", "https://page.example/", PermissionKind::Camera, RequestDecision::Prompt},
      // Only the frame's own kind counts.
      {"https://frame.example/", "https://page.example/", PermissionKind::Microphone, RequestDecision::Prompt},
      // A kind of no table is always asked.
      {"https://page.example/", "https://page.example/", PermissionKind::Unknown, RequestDecision::Prompt},
      // No requesting origin: denied, whatever the page holds.
      {nullptr, "https://frame.example/", PermissionKind::Camera, RequestDecision::NoOrigin},
      {nullptr, nullptr, PermissionKind::Camera, RequestDecision::NoOrigin},
      // The top-level origin may be unknown.
      {"https://frame.example/", nullptr, PermissionKind::Camera, RequestDecision::Allow},
  };
  for (const auto& c : cases) {
    const auto requester = c.requester ? site_of(c.requester) : std::nullopt;
    const auto top_level = c.top_level ? site_of(c.top_level) : std::nullopt;
    ASSERT_EQ(requester.has_value(), c.requester != nullptr) << c.requester;
    EXPECT_EQ(decide_permission_request(&store, requester, top_level, c.kind), c.decision)
        << (c.requester ? c.requester : "<none>") << " on " << (c.top_level ? c.top_level : "<none>") << " kind "
        << permission_kind_variant_name(c.kind);
  }
  // Without a store (none for the window) every origin is asked.
  EXPECT_EQ(decide_permission_request(nullptr, site_of("https://frame.example/"), site_of("https://page.example/"),
                                      PermissionKind::Camera),
            RequestDecision::Prompt);
}

// The decision's line names the sites of an ordinary page, and nothing of a
// private window's page.
TEST(PermissionHook, ThePrivatePagesSitesStayOutOfTheLine) {
  const auto line = [](PagePrivacy privacy) {
    return permission_decision_line("tab-4", site_of("https://maps.bank.example/"), site_of("https://bank.example/a"),
                                    PermissionKind::Geolocation, "Ask", "Prompt", privacy);
  };
  EXPECT_EQ(line(PagePrivacy::Ordinary),
            "[PERMISSION] tab=tab-4 requester=https://maps.bank.example top_level=https://bank.example "
            "kind=Geolocation stored=Ask decision=Prompt");
  EXPECT_EQ(line(PagePrivacy::Private),
            "[PERMISSION] tab=tab-4 requester=(private page) top_level=(private page) kind=Geolocation stored=Ask "
            "decision=Prompt");
}

}  // namespace
}  // namespace parvello
