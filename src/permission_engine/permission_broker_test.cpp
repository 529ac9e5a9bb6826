/*
 * Exercises the broker without an application: requests are registered, prompts are compared, and
 * groups are then taken away again. The first test is one running story in which later counts and
 * ids depend on the earlier registrations, so a step added in the middle changes the numbers below
 * it. The second calls the key and prompt functions on hand-made requests.
 */
#include "src/permission_engine/permission_broker.h"

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace parvello {
namespace {

SiteOrigin origin(std::string_view url) { return *origin_of_url(url); }

TEST(PermissionBroker, OneKeyOneIdAndGrowingKinds) {
  PermissionBroker broker;
  auto first = broker.register_request("tab-1", origin("https://a.test/"), origin("https://a.test/"),
                                       PermissionKind::Camera);
  // The path /x is not part of an origin, so this request falls into the first one's group and
  // gets id 1.
  auto second = broker.register_request("tab-1", origin("https://a.test/x"), origin("https://a.test/"),
                                        PermissionKind::Microphone);
  auto again = broker.register_request("tab-1", origin("https://a.test/"), origin("https://a.test/"),
                                       PermissionKind::Camera);
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(second.id, 1u);
  // Three requests but two kinds: the second Camera request adds nothing to the prompt.
  EXPECT_EQ(again.kinds, (std::vector<PermissionKind>{PermissionKind::Camera, PermissionKind::Microphone}));
  EXPECT_EQ(json::write(again),
            R"({"id":1,"tabId":"tab-1","origin":"https://a.test","topLevelOrigin":"https://a.test",)"
            R"("thirdParty":false,"kinds":["camera","microphone"],"phrases":["use your camera","use your microphone"]})");

  // Another tab, a third-party frame and a page without an origin: three more ids.
  auto other_tab = broker.register_request("tab-2", origin("https://a.test/"), origin("https://a.test/"),
                                           PermissionKind::Camera);
  auto framed = broker.register_request("tab-1", origin("https://frame.test/"), origin("https://a.test/"),
                                        PermissionKind::Geolocation);
  auto no_page = broker.register_request("tab-3", origin("https://a.test/"), std::nullopt, PermissionKind::Unknown);
  EXPECT_EQ(other_tab.id, 2u);
  EXPECT_EQ(framed.id, 3u);
  EXPECT_TRUE(framed.third_party);
  EXPECT_EQ(no_page.id, 4u);
  EXPECT_EQ(no_page.top_level_origin, "");
  // With no page origin there is nothing to compare, so the request does not count as third-party.
  EXPECT_FALSE(no_page.third_party);
  EXPECT_EQ(no_page.phrases, std::vector<std::string>{"use an unrecognised capability"});

  auto prompts = broker.prompts();
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_EQ(prompts[0], again);

  auto answerable = broker.answerable(1);
  ASSERT_TRUE(answerable);
  // The broker's answerable list keeps the repeat that the prompt drops, with one entry for each
  // waiting request.
  EXPECT_EQ(answerable->kinds, (std::vector<PermissionKind>{PermissionKind::Camera, PermissionKind::Microphone,
                                                            PermissionKind::Camera}));
  EXPECT_EQ(broker.take_id(1).size(), 3u);
  EXPECT_TRUE(broker.take_id(1).empty());
  EXPECT_FALSE(broker.answerable(1));
  // Tab-1 had four requests. Three left with id 1, so the framed one remains.
  EXPECT_EQ(broker.take_tab("tab-1").size(), 1u);
  EXPECT_TRUE(broker.take_tab("tab-1").empty());

  // Ids are never reused.
  auto later = broker.register_request("tab-1", origin("https://a.test/"), origin("https://a.test/"),
                                       PermissionKind::Camera);
  // Four ids were given out, and taking id 1 did not free it, so the same key now gets 5.
  EXPECT_EQ(later.id, 5u);
}

TEST(PermissionBroker, KeysJoinTabAndOrigins) {
  PendingPermissionRequest r{"tab-1", origin("https://a.test/"), std::nullopt, PermissionKind::Camera, 1};
  // The escape \x01 ends before the h, which is not a hex digit. The closing separator stays
  // although the top-level text is empty.
  EXPECT_EQ(permission_request_key(r), std::string("tab-1\x01https://a.test\x01"));
  EXPECT_EQ(permission_prompt_for_key({r}, "other"), std::nullopt);
  PendingPermissionRequest no_requester{"tab-1", std::nullopt, std::nullopt, PermissionKind::Camera, 1};
  // The key matches here, so the missing requester is what gives no prompt.
  EXPECT_EQ(permission_prompt_for_key({no_requester}, permission_request_key(no_requester)), std::nullopt);
}

}  // namespace
}  // namespace parvello
