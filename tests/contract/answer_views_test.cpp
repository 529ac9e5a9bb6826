// Each hand-built answer read as its record and written back gives the same
// bytes: same keys, same order, same kinds of value. A builder that adds,
// drops, renames or retypes a member fails here.
#include "contract/tools/answer_views.h"

#include <gtest/gtest.h>

#include "contract/records/windows.h"
#include "platform/fs/test_dir.h"
#include "src/store/store.h"
#include "src/update/update_state.h"
#include "src/update/whats_new.h"

namespace parvello {
namespace {

// The check is on text: the answer is written as JSON, read as View, and the record is written
// again. Comparing the two strings rather than two parsed values is what makes member order count.
// ASSERT_TRUE returns only from this helper, so a failed read is never dereferenced, yet the
// calling test goes on with its next answer.
template <class View>
void expect_view_of(const json::Value& answer) {
  const std::string text = json::write(answer);
  auto view = json::read<View>(text);
  ASSERT_TRUE(view) << text << ": " << view.error().to_string();
  EXPECT_EQ(json::write(*view), text);
}

TEST(AnswerViews, WhatsNewState) {
  fs::testing::TestDir dir;
  auto store = load_store(dir.path());
  expect_view_of<answer_views::WhatsNewState>(whats_new_state_of(*store, std::nullopt));
  // The answer above comes from a store with nothing marked seen yet, this one from the same store
  // afterwards, so both sides of the change go through one record.
  auto seen = mark_whats_new_seen(*store, std::string("1.0.0-preview.12"));
  ASSERT_TRUE(seen) << seen.error();
  expect_view_of<answer_views::WhatsNewState>(*seen);
}

TEST(AnswerViews, UpdateStateOfEveryStatusKind) {
  using Kind = UpdateStatus::Kind;
  const Version version = *parse_version("1.2.3");
  UpdateStatus available = UpdateStatus::of(Kind::Available, version);
  available.notes = "notes";
  // Available goes in twice, bare and with notes, so both forms of the same kind are read back.
  std::vector<UpdateStatus> statuses = {UpdateStatus::of(Kind::Unknown),
                                        UpdateStatus::of(Kind::UpToDate),
                                        UpdateStatus::of(Kind::Available, version),
                                        available,
                                        UpdateStatus::of(Kind::NotForThisPlatform, version),
                                        UpdateStatus::of(Kind::CannotInstall, version),
                                        UpdateStatus::of(Kind::Skipped, version),
                                        UpdateStatus::failed(UpdateProblem::Untrusted, "bad signature")};
  for (const auto& status : statuses) {
    UpdateState state;
    state.current_version = "1.0.0";
    state.last_checked = 5;
    state.status = status;
    expect_view_of<answer_views::UpdateState>(update_state_json(state));
  }
  // Left at its defaults, unlike the states of the loop, which all set a version and a check time.
  UpdateState never_checked;
  expect_view_of<answer_views::UpdateState>(update_state_json(never_checked));
}

TEST(AnswerViews, AWordOutsideItsListDoesNotRead) {
  // Both texts are well-formed JSON, so a refusal has to come from reading them as the record.
  EXPECT_FALSE(json::read<WindowInfo>(
      R"({"kind":"normal","chrome":"half","isPrivate":false,"platform":"linux"})"));
  EXPECT_FALSE(json::read<answer_views::UpdateStatus>(R"({"kind":"sideways"})"));
}

}  // namespace
}  // namespace parvello
