/*
 * Checks the release choice from its small parts up to whole selections, mostly by comparing the
 * JSON text of a status with the expected text. The helpers build versions and manifests from
 * short strings through the same parsers the program uses, so each case shows only the releases
 * that matter to it. The parts tested alone are the round trip of the records, the rollout bucket,
 * the implied channel and the time rule for checks. The larger tests then combine policy, current
 * version, platform and bucket to pin down which rule wins when several apply.
 */
#include "src/update/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "src/update/update_check.h"

namespace parvello {
namespace {

using Kind = UpdateStatus::Kind;

// value() throws on a text that does not parse, so a mistyped version stops the test instead of
// comparing as something else.
Version v(const char* text) { return parse_version(text).value(); }

ReleaseManifest manifest(const std::string& body) {
  // A body that does not read is reported with the reader's error, and the test goes on with an
  // empty manifest.
  auto m = read_manifest_text(body);
  EXPECT_TRUE(m) << m.error();
  return m.value_or(ReleaseManifest{});
}

// A manifest with the given branches of this build's platform, e.g.
// R"("stable":{"releases":[…]})".
ReleaseManifest here(const std::string& branches) {
  // The four closing braces match the four objects opened before the branches: the whole manifest,
  // the platforms, this platform and its branches.
  return manifest(R"({"platforms":{"linux-x86_64":{"branches":{)" + branches + "}}}}");
}

// Comparing text checks the key order and the nulls of the written record along with its values.
std::string status_text(const UpdateStatus& s) { return json::write(update_status_view(s)); }

// The update state of every status kind reads back as its record and is
// written again to the same bytes; a word outside a kind's list does not read.
TEST(UpdateSelection, UpdateStateOfEveryStatusKindReadsBack) {
  const Version version = v("1.2.3");
  UpdateStatus available = UpdateStatus::of(Kind::Available, version);
  // Available appears twice in the list, once with null notes and once with a text, so both forms
  // of an optional field make the round trip.
  available.notes = "notes";
  const std::vector<UpdateStatus> statuses = {UpdateStatus::of(Kind::Unknown),
                                              UpdateStatus::of(Kind::UpToDate),
                                              UpdateStatus::of(Kind::Available, version),
                                              available,
                                              UpdateStatus::of(Kind::NotForThisPlatform, version),
                                              UpdateStatus::of(Kind::CannotInstall, version),
                                              UpdateStatus::of(Kind::Skipped, version),
                                              UpdateStatus::failed(UpdateProblem::Untrusted, "bad signature")};
  std::vector<UpdateState> states;
  for (const auto& status : statuses) {
    UpdateState state;
    state.current_version = "1.0.0";
    state.last_checked = 5;
    state.status = update_status_view(status);
    states.push_back(state);
  }
  // A default state is added so that the fields which the loop above fills in are also tried
  // unset.
  states.push_back(UpdateState{});
  for (const UpdateState& state : states) {
    const std::string text = json::write(state);
    auto read = json::read<UpdateState>(text);
    // An assertion rather than an expectation, because the next line dereferences the result.
    ASSERT_TRUE(read) << text << ": " << read.error().to_string();
    EXPECT_EQ(json::write(*read), text);
  }
  EXPECT_FALSE(json::read<UpdateStatusView>(R"({"kind":"sideways"})"));
}

// The expected numbers fix the hash, the byte order and the modulus together; changing one of them
// would move devices to other buckets. The identifiers were picked to reach both ends of the
// range, 0 and 99, and the neighbours 49 and 50, which fall on either side of a 50 percent
// rollout.
TEST(UpdateSelection, RolloutBucket) {
  EXPECT_EQ(rollout_bucket(std::nullopt), 88);  // e3 b0: 58288 % 100
  EXPECT_EQ(rollout_bucket(std::string("device-123349")), 99);  // 00 63
  EXPECT_EQ(rollout_bucket(std::string("device-64553")), 0);    // 01 2c: 300 % 100
  EXPECT_EQ(rollout_bucket(std::string("dev-69")), 49);
  EXPECT_EQ(rollout_bucket(std::string("dev-13")), 50);
}

TEST(UpdateSelection, ImpliedChannel) {
  EXPECT_EQ(implied_channel(v("1.0.0")), UpdateChannel::Stable);
  EXPECT_EQ(implied_channel(v("1.0.0-preview.13")), UpdateChannel::Preview);
  EXPECT_EQ(implied_channel(v("1.0.0-exp")), UpdateChannel::Experimental);
  EXPECT_EQ(implied_channel(v("1.0.0-experimental.2")), UpdateChannel::Experimental);
  // One letter short of the prefix, and on the next line the wrong case: both are ordinary
  // pre-releases.
  EXPECT_EQ(implied_channel(v("1.0.0-ex")), UpdateChannel::Preview);
  EXPECT_EQ(implied_channel(v("1.0.0-Exp")), UpdateChannel::Preview);
}

// A check is due once a full day of 86,400,000 ms has passed. One millisecond less is too early,
// and exactly a day is enough.
TEST(UpdateSelection, DueRule) {
  UpdatePolicy p;
  const std::uint64_t now = 1'800'000'000'000;
  EXPECT_TRUE(update_check_due(p, now));
  p.last_checked = now - 86'399'999;
  EXPECT_FALSE(update_check_due(p, now));
  p.last_checked = now - 86'400'000;
  EXPECT_TRUE(update_check_due(p, now));
  // A last check that lies in the future counts as due, so a clock that was set back does not hold
  // up checks.
  p.last_checked = now + 1;
  EXPECT_TRUE(update_check_due(p, now));
  p.auto_check = false;
  // Clearing the time restores the state that was due at the top of the test, so the refusal comes
  // from auto_check alone.
  p.last_checked.reset();
  EXPECT_FALSE(update_check_due(p, now));
}

// Each case gives a set of branches, a current version, a bucket and a skipped version. The policy
// asks for stable throughout, while most cases run from a preview version, so the implied channel
// differs from the requested one and the fallback can be seen.
TEST(UpdateSelection, SelectsInStepOrder) {
  const Version preview13 = v("1.0.0-preview.13");
  UpdatePolicy policy;  // channel stable
  struct Case {
    const char* name;
    std::string body;
    Version current;
    std::uint8_t bucket;
    std::optional<Version> skipped;
    std::string expected;
  };
  // The first file does not count, since its type is "FULL" in capitals. The second is the first
  // exact match, and its text "s" makes the release signed; taking the third, with its empty text,
  // would make it unsigned.
  const std::string stable_2 = R"("stable":{"releases":[{"version":"2.0.0","notes":"N","released":"today","reboot":true,)"
                               R"("files":[{"path":"p","type":"FULL","sha256":"","sig":"x"},{"path":"p","type":"full","sha256":"","sig":"s"},)"
                               R"({"path":"p","type":"full","sha256":"","sig":""}]}]})";
  // Several cases set rules against each other. With current 1.0.0, min_from 1.1.0, rollout 0 and
  // 1.2.0 skipped, three rules would refuse the release, and cannotInstall wins because it is
  // tested first. A rollout of 255 still admits bucket 99, and its signature of two spaces counts
  // as none. When the implied branch holds only a revoked release, 0.1.0 from the branch "other"
  // is reported although it is older than the current version.
  const Case cases[] = {
      {"available", stable_2, preview13, 10, std::nullopt,
       R"({"kind":"available","version":"2.0.0","notes":"N","released":"today","signed":true,"installable":true,"reboot":true})"},
      {"skipped exactly", stable_2, preview13, 10, v("2.0.0"), R"({"kind":"skipped","version":"2.0.0"})"},
      {"skipped older", stable_2, preview13, 10, v("1.9.0"), R"({"kind":"available","version":"2.0.0","notes":"N","released":"today","signed":true,"installable":true,"reboot":true})"},
      {"equal current", stable_2, v("2.0.0"), 10, std::nullopt, R"({"kind":"upToDate"})"},
      {"newer current", stable_2, v("2.0.1"), 10, std::nullopt, R"({"kind":"upToDate"})"},
      {"rollout 50 bucket 49", R"("stable":{"releases":[{"version":"2.0.0","rollout":50}]})", preview13, 49, std::nullopt,
       R"({"kind":"available","version":"2.0.0","notes":null,"released":null,"signed":false,"installable":true,"reboot":false})"},
      {"rollout 50 bucket 50", R"("stable":{"releases":[{"version":"2.0.0","rollout":50}]})", preview13, 50, std::nullopt,
       R"({"kind":"upToDate"})"},
      {"rollout 0", R"("stable":{"releases":[{"version":"2.0.0","rollout":0}]})", preview13, 0, std::nullopt,
       R"({"kind":"upToDate"})"},
      {"rollout 255", R"("stable":{"releases":[{"version":"2.0.0","rollout":255,"files":[{"path":"p","type":"full","sha256":"","sig":"  "}]}]})",
       preview13, 99, std::nullopt,
       R"({"kind":"available","version":"2.0.0","notes":null,"released":null,"signed":false,"installable":true,"reboot":false})"},
      {"min_from before rollout and skip", R"("stable":{"releases":[{"version":"1.2.0","min_from":"1.1.0","rollout":0}]})",
       v("1.0.0"), 99, v("1.2.0"), R"({"kind":"cannotInstall","version":"1.2.0"})"},
      {"equal versions: later wins",
       R"("stable":{"releases":[{"version":"2.0.0","notes":"first"},{"version":"2.0.0","notes":"second"},{"version":"1.0.0","notes":"old"}]})",
       preview13, 0, std::nullopt,
       R"({"kind":"available","version":"2.0.0","notes":"second","released":null,"signed":false,"installable":true,"reboot":false})"},
      {"revoked is skipped", R"("stable":{"releases":[{"version":"3.0.0","revoked":true},{"version":"2.0.0"}]})", preview13,
       0, std::nullopt,
       R"({"kind":"available","version":"2.0.0","notes":null,"released":null,"signed":false,"installable":true,"reboot":false})"},
      {"fallback to the implied branch", R"("preview":{"releases":[{"version":"1.0.0-preview.14"}]})", preview13, 0,
       std::nullopt,
       R"({"kind":"available","version":"1.0.0-preview.14","notes":null,"released":null,"signed":false,"installable":true,"reboot":false})"},
      {"requested all revoked: implied branch", R"("stable":{"releases":[{"version":"3.0.0","revoked":true}]},"preview":{"releases":[{"version":"1.0.0-preview.14"}]})",
       preview13, 0, std::nullopt,
       R"({"kind":"available","version":"1.0.0-preview.14","notes":null,"released":null,"signed":false,"installable":true,"reboot":false})"},
      {"implied branch all revoked: scan", R"("preview":{"releases":[{"version":"1.0.0-preview.14","revoked":true}]},"other":{"releases":[{"version":"0.1.0"}]})",
       preview13, 0, std::nullopt, R"({"kind":"notForThisPlatform","version":"0.1.0"})"},
      {"nothing live anywhere", R"("preview":{"releases":[{"version":"1.0.0-preview.14","revoked":true}]})", preview13, 0,
       std::nullopt, R"({"kind":"upToDate"})"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps a skipped version from leaking into the next one.
    UpdatePolicy p = policy;
    p.skipped_version = c.skipped;
    EXPECT_EQ(status_text(select_release(c.current, here(c.body), p, "linux-x86_64", c.bucket)), c.expected) << c.name;
  }
}

// The fallback depends on the running version, not on which branches happen to exist: a preview
// build can fall back to preview, but one that asks for preview is not moved to stable.
TEST(UpdateSelection, ChannelFallbackBothWays) {
  const Version preview13 = v("1.0.0-preview.13");
  UpdatePolicy stable;
  UpdatePolicy preview;
  preview.channel = UpdateChannel::Preview;
  // Requested stable, only preview: the implied channel's branch.
  auto chosen = branch_for_channel(here(R"("preview":{"releases":[]})"), "linux-x86_64", UpdateChannel::Stable, preview13);
  // Stops here when nothing was chosen, since the next line reads through the optional.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->channel, UpdateChannel::Preview);
  // Requested preview, only stable: the fallback is preview again.
  EXPECT_FALSE(branch_for_channel(here(R"("stable":{"releases":[{"version":"2.0.0"}]})"), "linux-x86_64",
                                  UpdateChannel::Preview, preview13));
  // No branch is chosen, so the scan finds 2.0.0 in stable and reports it without offering it,
  // even though it is newer than the current version.
  EXPECT_EQ(status_text(select_release(preview13, here(R"("stable":{"releases":[{"version":"2.0.0"}]})"), preview,
                                       "linux-x86_64", 0)),
            R"({"kind":"notForThisPlatform","version":"2.0.0"})");
  // Only another platform: its newest release, even below the current one.
  auto other = manifest(
      R"({"platforms":{"b-os":{"branches":{"stable":{"releases":[{"version":"0.5.0"}]}}},"a-os":{"branches":{"x":{"releases":[{"version":"0.5.0","notes":"a"}]}}}}})");
  EXPECT_EQ(status_text(select_release(preview13, other, stable, "linux-x86_64", 0)),
            R"({"kind":"notForThisPlatform","version":"0.5.0"})");
  // Byte order: "b-os" is visited after "a-os", so its equal release is the one kept.
  EXPECT_FALSE(scan_platform_releases(other)->notes);
  // With no platforms at all there is nothing to report, and the result is upToDate rather than a
  // failure.
  EXPECT_EQ(status_text(select_release(preview13, manifest("{}"), stable, "linux-x86_64", 0)), R"({"kind":"upToDate"})");
}

TEST(UpdateSelection, InstalledVersionIsTheCurrentOne) {
  UpdatePolicy p;
  // Without an installed version the running one is used, so this text has to change together with
  // kRunningVersion.
  EXPECT_EQ(serialize_version(current_version(p)), "1.0.0-preview.13");
  p.installed_version = v("2.0.0");
  // 1.5.0 is newer than the running version but older than the installed 2.0.0. It would be
  // offered if the running version were compared, so upToDate shows that the installed one was
  // used.
  EXPECT_EQ(status_text(select_release(current_version(p), here(R"("stable":{"releases":[{"version":"1.5.0"}]})"), p,
                                       "linux-x86_64", 0)),
            R"({"kind":"upToDate"})");
}

}  // namespace
}  // namespace parvello
