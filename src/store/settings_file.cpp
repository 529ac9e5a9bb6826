// settings.json: the document and the setters' rules.
#include "src/store/settings.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace parvello {

// Turns the settings document into JSON text and back, and holds two of the setters' value rules.
std::string serialize_settings_file(const SettingsFile& settings) { return json::write_pretty(settings); }

std::expected<SettingsFile, std::string> parse_settings_file(std::string_view text) {
  auto settings = json::read<SettingsFile>(text);
  if (!settings) return std::unexpected(settings.error().to_string());
  return std::move(*settings);
}

// Looks at the raw document, because a parsed SettingsFile no longer shows whether the key was
// there.
bool settings_text_has_bui_key(std::string_view text) {
  const auto doc = json::parse(text);
  return doc && doc->is_object() && doc->as_object()->contains("bui_complete");
}

namespace setting_rules {

Ruled<std::optional<std::string>> TextOrNone::operator()(std::optional<std::string> text) const {
  // Blank text becomes none, but other text keeps its outer spaces.
  if (!text || text::trim(*text).empty()) return std::nullopt;
  return text;
}

Ruled<double> Clamped::operator()(double value) const {
  // NaN would pass through std::clamp unchanged, so non-finite input takes the fallback first.
  return std::isfinite(value) ? std::clamp(value, min, max) : fallback;
}

}  // namespace setting_rules

}  // namespace parvello
