// The result of an update check and the choice of the release offered to
// this device: a pure function of the manifest, the policy, the current
// version, the platform key and the device's rollout bucket. The install
// repeats the same choice before it downloads anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/records/update.h"
#include "src/store/update_policy.h"
#include "src/update/manifest.h"

namespace parvello {

enum class UpdateProblem : std::uint8_t { Unreachable, Unreadable, Untrusted };

// "unreachable", "unreadable", "untrusted"
std::string_view update_problem_text(UpdateProblem problem);
// "Unreachable", "Unreadable", "Untrusted"
std::string_view update_problem_name(UpdateProblem problem);

struct UpdateStatus {
  enum class Kind : std::uint8_t { Unknown, UpToDate, Available, NotForThisPlatform, CannotInstall, Skipped, Failed };
  Kind kind = Kind::Unknown;
  Version version;  // every kind but Unknown, UpToDate and Failed
  // Available only:
  std::optional<std::string> notes;
  std::optional<std::string> released;
  bool is_signed = false;
  bool installable = false;
  bool reboot = false;
  // Failed only:
  UpdateProblem problem = UpdateProblem::Unreachable;
  std::string detail;

  static UpdateStatus of(Kind kind, Version version = {});
  static UpdateStatus failed(UpdateProblem problem, std::string detail);
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The status as the update state's record holds it.
UpdateStatusView update_status_view(const UpdateStatus& status);

// SHA-256 of the identifier's bytes (of nothing when there is none), the
// first two bytes big-endian, modulo 100.
std::uint8_t rollout_bucket(const std::optional<std::string>& device_id);
// No pre-release: stable; a pre-release beginning "exp": experimental;
// any other pre-release: preview.
UpdateChannel implied_channel(const Version& version);

const Branch* lookup_branch(const ReleaseManifest& manifest, std::string_view platform_key, std::string_view name);
// The live release with the greatest version; of equal ones the later wins.
const Release* newest_live_release(const std::vector<Release>& releases);

struct ChosenBranch {
  const Branch* branch = nullptr;
  UpdateChannel channel = UpdateChannel::Stable;  // the requested one or the fallback
};
std::optional<ChosenBranch> branch_for_channel(const ReleaseManifest& manifest, std::string_view platform_key,
                                               UpdateChannel channel, const Version& current);
// The newest live release of every platform and branch, visited in byte order.
const Release* scan_platform_releases(const ReleaseManifest& manifest);

UpdateStatus select_release(const Version& current, const ReleaseManifest& manifest, const UpdatePolicy& policy,
                            std::string_view platform_key, std::uint8_t bucket);

// The first file whose type is exactly "full".
const ReleaseFile* full_artifact(const std::vector<ReleaseFile>& files);

// The policy's installed version when set, else the running version.
Version current_version(const UpdatePolicy& policy);

}  // namespace parvello
