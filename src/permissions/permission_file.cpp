/*
 * Turns the site map into JSON text and back, and loads it from the data directory at the cost of
 * no error to the caller: a failed load yields an empty map.
 */
#include "src/permissions/permission_file.h"

#include <system_error>

#include "platform/fs/fs.h"
#include "platform/log/log.h"

namespace parvello {

json::Result<SiteMap> deserialize_permission_file(std::string_view text) {
  auto file = json::read<PermissionFile>(text);
  if (!file) return std::unexpected(file.error());
  return std::move(file->sites);
}

std::string serialize_permission_file(const SiteMap& sites) {
  return json::write_pretty(PermissionFile{sites});
}

LoadedSitePermissions load_site_permissions(const std::filesystem::path& data_dir) {
  const auto path = data_dir / kPermissionFileName;
  LoadedSitePermissions loaded;
  // When nothing can be read, as on a first start, the map stays empty and damaged stays false.
  if (auto text = fs::read_file(path)) {
    // Encoding is checked before parsing, and a failure here sets the flag without a log line of
    // its own.
    if (!json::validate_utf8(*text)) {
      loaded.damaged = true;
    } else if (auto sites = deserialize_permission_file(*text)) {
      loaded.sites = std::move(*sites);
    } else {
      loaded.damaged = true;
      log::log_line("[PERMISSION] " + path.string() + " could not be parsed (" + sites.error().to_string() +
                    "); every decision is back to Ask");
    }
  }
  log::log_line("[PERMISSION] loaded " + std::to_string(loaded.sites.size()) + " site(s) from the permission store");
  return loaded;
}

}  // namespace parvello
