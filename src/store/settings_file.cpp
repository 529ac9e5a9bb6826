// settings.json: the document and its choice texts.
#include "src/store/settings.h"

namespace parvello {
namespace {

template <class E>
std::optional<E> from_text(std::string_view text) {
  const auto e = json::enum_from_text<E>(text);
  return e ? std::optional<E>(*e) : std::nullopt;
}

}  // namespace

std::string_view search_engine_text(SearchEngine engine) { return json::enum_text(engine); }
std::optional<SearchEngine> search_engine_from_text(std::string_view text) { return from_text<SearchEngine>(text); }
std::string_view startup_mode_text(StartupMode mode) { return json::enum_text(mode); }
std::optional<StartupMode> startup_mode_from_text(std::string_view text) { return from_text<StartupMode>(text); }
std::string_view chrome_behaviour_text(ChromeBehaviour behaviour) { return json::enum_text(behaviour); }
std::optional<ChromeBehaviour> chrome_behaviour_from_text(std::string_view text) {
  return from_text<ChromeBehaviour>(text);
}

std::string serialize_settings_file(const SettingsFile& settings) { return json::write_pretty(settings); }

std::expected<SettingsFile, std::string> parse_settings_file(std::string_view text) {
  auto settings = json::read<SettingsFile>(text);
  if (!settings) return std::unexpected(settings.error().to_string());
  return std::move(*settings);
}

bool settings_text_has_bui_key(std::string_view text) {
  const auto doc = json::parse(text);
  return doc && doc->is_object() && doc->as_object()->contains("bui_complete");
}

}  // namespace parvello
