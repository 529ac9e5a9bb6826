/*
 * Pins the shape of the release notes and the rules behind `updated` and `unseen`, partly as exact
 * JSON, so a renamed field, a new order or a new version text fails here. The state test takes one
 * folder through a first run, the marking and a reload.
 */
#include "src/update/whats_new.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/store.h"

namespace parvello {
namespace {

TEST(WhatsNew, ReleaseNotesAreFixed) {
  EXPECT_EQ(release_notes(), release_notes());
  const json::Value notes = json::to_value(release_notes());
  std::vector<std::string> keys;
  for (const auto& [k, _] : *notes.as_object()) keys.push_back(k);
  // Compared as an ordered list: the order of the fields counts, not just their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "notesVersion", "released", "name", "summary", "patch", "sections"}));
  EXPECT_EQ(notes["notesVersion"], json::Value("1.0.0-preview.13"));
  std::vector<std::size_t> counts;
  for (const auto& s : *notes["sections"].as_array()) counts.push_back(s["items"].as_array()->size());
  // Items per section in order, 22 in all.
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 4, 3, 3, 5, 4}));
  EXPECT_EQ(notes["sections"][4]["items"][2],
            json::Value("What's New opens as the selected page on the first launch after an update, while preserving "
                        "restored tabs."));
}

TEST(WhatsNew, StateFollowsThePreviousRunAndTheSeenVersion) {
  fs::testing::TestDir dir;
  {
    // This Store goes out of scope before the folder is loaded again, so the later checks rest on
    // what was saved.
    auto store = load_store(dir.path());
    auto first = whats_new_state_of(*store, std::nullopt);
    EXPECT_EQ(json::write(first),
              R"({"currentVersion":"1.0.0-preview.13","notesVersion":"1.0.0-preview.13","seenVersion":null,"updated":false,"unseen":true})");
    // With preview.13 running, preview.12 differs and counts as an update, the same text does not,
    // and a leading "v" is enough to differ.
    EXPECT_TRUE(whats_new_state_of(*store, std::string("1.0.0-preview.12")).updated);
    EXPECT_FALSE(whats_new_state_of(*store, std::string("1.0.0-preview.13")).updated);
    EXPECT_TRUE(whats_new_state_of(*store, std::string("v1.0.0-preview.13")).updated);
    // The previous version is passed again, so `updated` stays true while `unseen` turns false.
    auto marked = mark_whats_new_seen(*store, std::string("1.0.0-preview.12"));
    ASSERT_TRUE(marked);
    EXPECT_EQ(json::write(*marked),
              R"({"currentVersion":"1.0.0-preview.13","notesVersion":"1.0.0-preview.13","seenVersion":"1.0.0-preview.13","updated":true,"unseen":false})");
    // Both states read back as their record, written again to the same bytes.
    for (const WhatsNewState& state : {first, *marked}) {
      const std::string text = json::write(state);
      auto read = json::read<WhatsNewState>(text);
      ASSERT_TRUE(read) << text << ": " << read.error().to_string();
      EXPECT_EQ(json::write(*read), text);
    }
  }
  auto store = load_store(dir.path());
  // The seen version survived the reload.
  EXPECT_FALSE(whats_new_state_of(*store, std::nullopt).unseen);
  for (const char* stored : {"1.0.0-PREVIEW.13", " 1.0.0-preview.13"}) {
    // No save is asked for, as the state is read from the same Store. Both texts are near misses,
    // one in letter case and one in a leading space, and neither counts as seen.
    store->change_settings([&](SettingsFile& s, StoreEdit&) { s.whats_new_seen = stored; });
    EXPECT_TRUE(whats_new_state_of(*store, std::nullopt).unseen) << stored;
  }
}

}  // namespace
}  // namespace parvello
