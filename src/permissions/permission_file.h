// permissions.json: {"sites": {origin key text: {kind name: state name}}},
// written pretty (two blanks per level, no final line break) and read
// strictly: one object, nothing but blank, tab, LF or CR around it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "src/permissions/site_store.h"

namespace parvello {

struct PermissionFile {
  SiteMap sites;
  static constexpr auto json_record() {
    return json::record<PermissionFile>("PermissionFile", json::field("sites", &PermissionFile::sites))
        .objects_only();
  }
};

// The whole document; a missing "sites" is an empty map, other members are
// skipped, a later origin or kind replaces an earlier one.
json::Result<SiteMap> deserialize_permission_file(std::string_view text);
std::string serialize_permission_file(const SiteMap& sites);

struct LoadedSitePermissions {
  SiteMap sites;
  // The file exists but was not loaded (not UTF-8, or rejected).
  bool damaged = false;
};

// Reads permissions.json in the data directory and writes the loader's log
// lines: the "could not be parsed" line for a rejected file, then always
// the count of sites loaded.
LoadedSitePermissions load_site_permissions(const std::filesystem::path& data_dir);

}  // namespace parvello
