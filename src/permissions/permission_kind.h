// The capabilities a site can ask for, the stored decision for one of them,
// and every fixed text and number that goes with each kind.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "contract/records/permissions.h"
#include "platform/json/json.h"

namespace parvello {

// The label of a site's list ("Location"); empty for Unknown, which is never listed.
std::string_view permission_kind_label(PermissionKind kind);
// Completes "{origin} wants to ..." in a prompt.
std::string_view permission_kind_phrase(PermissionKind kind);
// The name log lines print ("ClipboardRead").
std::string_view permission_kind_variant_name(PermissionKind kind);
// Allow for Autoplay, Ask for every other kind.
PermissionState default_permission_state(PermissionKind kind);

// Exact, case-sensitive match of a JSON name; anything else is the JSON
// reader's unknown-variant text naming all fourteen names.
std::expected<PermissionKind, std::string> permission_kind_from_name(std::string_view name);
// The same match for a command argument: none for any other text.
std::optional<PermissionKind> parse_permission_kind(std::string_view name);

}  // namespace parvello

