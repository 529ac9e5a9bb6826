/*
 * Turns a manifest and a device's policy into one status, and that status into the view that is
 * written out. The selection first settles on a branch, takes its newest live release, and then
 * tests that release in a fixed order where the first matching test decides the outcome. Branches
 * and releases are passed around as pointers into the manifest, with a null pointer for "not
 * found", so the manifest has to outlive them. No state is kept between calls, so the same inputs
 * give the same status.
 */
#include "src/update/selection.h"

#include "platform/crypto/hash.h"
#include "platform/text/text.h"
#include "src/update/update_server.h"

namespace parvello {

std::string_view update_problem_text(UpdateProblem problem) {
  switch (problem) {
    case UpdateProblem::Unreachable: return "unreachable";
    case UpdateProblem::Unreadable: return "unreadable";
    case UpdateProblem::Untrusted: return "untrusted";
  }
  // Reached only by a value outside the three enumerators.
  return "unreachable";
}

std::string_view update_problem_name(UpdateProblem problem) {
  switch (problem) {
    case UpdateProblem::Unreachable: return "Unreachable";
    case UpdateProblem::Unreadable: return "Unreadable";
    case UpdateProblem::Untrusted: return "Untrusted";
  }
  return "Unreachable";
}

UpdateStatus UpdateStatus::of(Kind kind, Version version) {
  UpdateStatus s;
  s.kind = kind;
  s.version = std::move(version);
  return s;
}

UpdateStatus UpdateStatus::failed(UpdateProblem problem, std::string detail) {
  UpdateStatus s;
  s.kind = Kind::Failed;
  s.problem = problem;
  s.detail = std::move(detail);
  return s;
}

UpdateStatusView update_status_view(const UpdateStatus& status) {
  using Kind = UpdateStatus::Kind;
  const auto with_version = [&](std::string kind) {
    UpdateStatusVersion out;
    out.kind.text = std::move(kind);
    out.version = serialize_version(status.version);
    return out;
  };
  switch (status.kind) {
    case Kind::Unknown: return UpdateStatusPlain{};  // its first word
    case Kind::UpToDate: {
      UpdateStatusPlain out;
      out.kind.text = "upToDate";
      return out;
    }
    case Kind::Available:
      // The values are matched by position, so their order must follow the members of the view;
      // the empty braces leave the first part at its defaults.
      return UpdateStatusAvailable{{}, serialize_version(status.version), status.notes, status.released,
                                   status.is_signed, status.installable, status.reboot};
    case Kind::NotForThisPlatform: return with_version("notForThisPlatform");
    case Kind::CannotInstall: return with_version("cannotInstall");
    case Kind::Skipped: return with_version("skipped");
    case Kind::Failed: {
      UpdateStatusFailed out;
      out.problem.text = std::string(update_problem_text(status.problem));
      out.detail = status.detail;
      return out;
    }
  }
  return UpdateStatusPlain{};
}

std::uint8_t rollout_bucket(const std::optional<std::string>& device_id) {
  // A missing identifier and an empty one hash the same zero bytes and so share a bucket.
  const std::string_view id = device_id ? std::string_view(*device_id) : std::string_view();
  const auto digest =
      crypto::sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
  // The result lies in 0 to 99, which fits the byte. First bytes 01 2c give 300, hence bucket 0.
  return static_cast<std::uint8_t>(((unsigned{digest[0]} << 8) | digest[1]) % 100);
}

UpdateChannel implied_channel(const Version& version) {
  if (!version.pre) return UpdateChannel::Stable;
  // The prefix is case-sensitive and must be complete: "exp" and "experimental.2" match, "ex" and
  // "Exp" fall through to preview.
  if (version.pre->starts_with("exp")) return UpdateChannel::Experimental;
  return UpdateChannel::Preview;
}

const Branch* lookup_branch(const ReleaseManifest& manifest, std::string_view platform_key, std::string_view name) {
  auto platform = manifest.platforms.find(std::string(platform_key));
  if (platform == manifest.platforms.end()) return nullptr;
  auto branch = platform->second.branches.find(std::string(name));
  return branch == platform->second.branches.end() ? nullptr : &branch->second;
}

const Release* newest_live_release(const std::vector<Release>& releases) {
  const Release* newest = nullptr;
  for (const Release& r : releases) {
    if (r.revoked) continue;
    // Using >= rather than > lets a later release replace an equal earlier one.
    if (!newest || compare_versions(r.version, newest->version) >= 0) newest = &r;
  }
  return newest;
}

std::optional<ChosenBranch> branch_for_channel(const ReleaseManifest& manifest, std::string_view platform_key,
                                               UpdateChannel channel, const Version& current) {
  const Branch* requested = lookup_branch(manifest, platform_key, update_channel_text(channel));
  // A requested branch whose releases are all revoked is treated like a missing one.
  if (requested && newest_live_release(requested->releases)) return ChosenBranch{requested, channel};
  const UpdateChannel implied = implied_channel(current);
  // When both channels are the same, the fallback would only find the branch that has just been
  // turned down.
  if (implied == channel) return std::nullopt;
  // The fallback is taken even when it holds no live release; the
  // selection then scans the whole manifest.
  if (const Branch* fallback = lookup_branch(manifest, platform_key, update_channel_text(implied))) {
    return ChosenBranch{fallback, implied};
  }
  return std::nullopt;
}

const Release* scan_platform_releases(const ReleaseManifest& manifest) {
  const Release* newest = nullptr;
  // std::map<std::string, …> orders its keys by unsigned byte value.
  for (const auto& [key, platform] : manifest.platforms) {
    for (const auto& [name, branch] : platform.branches) {
      const Release* r = newest_live_release(branch.releases);
      if (r && (!newest || compare_versions(r->version, newest->version) >= 0)) newest = r;
    }
  }
  return newest;
}

const ReleaseFile* full_artifact(const std::vector<ReleaseFile>& files) {
  for (const ReleaseFile& f : files)
    if (f.type == "full") return &f;
  return nullptr;
}

UpdateStatus select_release(const Version& current, const ReleaseManifest& manifest, const UpdatePolicy& policy,
                            std::string_view platform_key, std::uint8_t bucket) {
  using Kind = UpdateStatus::Kind;
  const auto chosen = branch_for_channel(manifest, platform_key, policy.channel, current);
  const Release* release = chosen ? newest_live_release(chosen->branch->releases) : nullptr;
  // Reached with no branch, or with a fallback branch that has nothing live. A release found
  // elsewhere only supplies the version to report; it is not offered.
  if (!release) {
    const Release* anywhere = scan_platform_releases(manifest);
    return anywhere ? UpdateStatus::of(Kind::NotForThisPlatform, anywhere->version) : UpdateStatus::of(Kind::UpToDate);
  }
  if (compare_versions(release->version, current) <= 0) return UpdateStatus::of(Kind::UpToDate);
  // Tested before the rollout, so a device below the minimum is told so even when the rollout is
  // 0.
  if (release->min_from && compare_versions(current, *release->min_from) < 0) {
    return UpdateStatus::of(Kind::CannotInstall, release->version);
  }
  // A rollout of 50 admits buckets 0 to 49. 0 admits no device, and 100 or more admits every
  // bucket that rollout_bucket can return.
  if (release->rollout <= bucket) return UpdateStatus::of(Kind::UpToDate);
  // Only the very version that was skipped is held back: skipping 1.9.0 does not hide 2.0.0.
  if (policy.skipped_version && *policy.skipped_version == release->version) {
    return UpdateStatus::of(Kind::Skipped, release->version);
  }
  UpdateStatus s = UpdateStatus::of(Kind::Available, release->version);
  s.notes = release->notes;
  s.released = release->released;
  const ReleaseFile* full = full_artifact(release->files);
  // True when the first full file carries signature text that is not blank; the signature itself
  // is not verified here. Without a full file it is false.
  s.is_signed = full && !text::trim(full->sig).empty();
  s.installable = true;
  s.reboot = release->reboot;
  return s;
}

Version current_version(const UpdatePolicy& policy) {
  if (policy.installed_version) return *policy.installed_version;
  // A running version that does not parse becomes the default Version.
  return parse_version(kRunningVersion).value_or(Version{});
}

}  // namespace parvello
