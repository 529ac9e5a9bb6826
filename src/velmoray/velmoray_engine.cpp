#include "src/velmoray/velmoray_engine.h"

#include "platform/fs/fs.h"
#include "platform/text/utf8.h"

namespace parvello::velmoray {

namespace {

// Line 1 carries an em dash (U+2014). The five domains stand for an ad
// server, an ad syndication service, an advertiser conversion service, an
// ad exchange and a retailer's ad system.
constexpr std::string_view kBuiltinAdditions =
    "! Parvello Velmoray \xE2\x80\x94 Tabrinhold additions\r\n"
    "! Standard ABP network syntax. Ship corrections and @@ exceptions here.\r\n"
    "! Baseline coverage while the upstream lists are downloading on first launch.\r\n"
    "||doubleclick.net^$third-party\r\n"
    "||googlesyndication.com^$third-party\r\n"
    "||googleadservices.com^$third-party\r\n"
    "||adnxs.com^$third-party\r\n"
    "||amazon-adsystem.com^$third-party\r\n";

// The file's content when it reads whole and is UTF-8.
std::optional<std::string> read_utf8(const std::filesystem::path& path) {
  auto content = fs::read_file(path);
  if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
  return std::move(*content);
}

}  // namespace

std::filesystem::path cached_list_path(const std::filesystem::path& dir, std::string_view name) {
  return dir / (std::string(name) + ".txt");
}

std::filesystem::path temporary_list_path(const std::filesystem::path& dir, std::string_view name) {
  return dir / (std::string(name) + ".tmp");
}

std::string_view builtin_additions() { return kBuiltinAdditions; }

bool looks_like_filter_list(std::string_view text) {
  if (text.empty() || !text::is_valid_utf8(text)) return false;
  return text.starts_with("[Adblock") || text.starts_with("!");
}

std::string velmoray_engine_text(const std::filesystem::path& dir, std::size_t* lists_loaded) {
  std::string text;
  std::size_t loaded = 0;
  for (const ListSource& source : kListSources) {
    if (auto list = read_utf8(cached_list_path(dir, source.name))) {
      if (looks_like_filter_list(*list)) ++loaded;
      text += *list;
      text += '\n';
    }
  }
  if (lists_loaded != nullptr) *lists_loaded = loaded;
  text += kBuiltinAdditions;
  if (auto local = read_utf8(dir / kLocalListFile)) {
    text += '\n';
    text += *local;
  }
  return text;
}

filter::Engine build_velmoray_engine(const std::filesystem::path& dir, std::size_t* lists_loaded) {
  return filter::Engine::build(velmoray_engine_text(dir, lists_loaded));
}

}  // namespace parvello::velmoray
