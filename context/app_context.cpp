/*
 * Assembles the application's description from compile-time constants and supplies the version
 * ordering and default icon that go with it. run_app_context_builder starts a thread, on which
 * build_app_context fills one AppContext step by step: names, the main window, the parsed version,
 * the deep-link settings, assets, access list and icon. A version that cannot be parsed ends the
 * build with an error text. deep_link_schemes later reads the schemes back out of the JSON stored
 * here.
 */
#include "context/app_context.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "context/acl.h"
#include "platform/runtime/stack_thread.h"

namespace parvello {

namespace {

// Keeps empty parts, so "a..b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Succeeds only if the whole text is digits and fits 64 bits. On overflow from_chars reports an
// error, so semver_parts keeps such an identifier as text.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s)) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

// Leaves build empty whatever the version text held. "preview.13" becomes the text "preview"
// followed by the number 13.
SemVer semver_parts(const Version& version) {
  SemVer v{version.major, version.minor, version.patch, {}, {}};
  if (!version.pre) return v;
  for (auto part : split(*version.pre, '.')) {
    std::uint64_t n = 0;
    if (parse_number(part, n)) {
      v.pre.emplace_back(n);
    } else {
      v.pre.emplace_back(std::string(part));
    }
  }
  return v;
}

// Returns -1, 0 or 1 from the first difference found, so the order of the steps is the order of
// precedence.
int compare_semver(const SemVer& a, const SemVer& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // Having no pre-release ranks higher: for 1.0.0-preview.13 against 1.0.0 this compares false
  // with true and gives -1. Two plain versions give 0.
  if (a.pre.empty() || b.pre.empty()) return cmp(a.pre.empty(), b.pre.empty());
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    // Index 0 is the numeric alternative, so a number sorts below a text at the same position.
    // Past this line both sides hold the same alternative, which the std::get calls below rely on.
    if (x.index() != y.index()) return x.index() == 0 ? -1 : 1;
    int c = x.index() == 0 ? cmp(std::get<0>(x), std::get<0>(y)) : cmp(std::get<1>(x), std::get<1>(y));
    if (c) return c;
  }
  // All shared identifiers are equal here, so the longer list wins: "preview" sorts below
  // "preview.13".
  return cmp(a.pre.size(), b.pre.size());
}

std::vector<std::string> deep_link_schemes(const AppContext& context) {
  std::vector<std::string> schemes;
  const json::Value* list = context.plugin_config.find("deep-link");
  // Each step passes a null on, so a missing level ends in an empty result. Entries that are not
  // texts are skipped.
  list = list ? list->find("desktop") : nullptr;
  list = list ? list->find("schemes") : nullptr;
  if (!list || !list->as_array()) return schemes;
  for (const auto& s : *list->as_array()) {
    if (const std::string* text = s.as_string()) schemes.push_back(*text);
  }
  return schemes;
}

std::vector<std::uint8_t> default_window_icon() {
  constexpr int kSide = 32;
  std::vector<std::uint8_t> rgba(kSide * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // The centre lies between pixels 15 and 16, hence the half-pixel shift: pixel 16 has an
      // offset of 0.5 and pixel 0 one of -15.5. Pixels outside the radius of 15 keep their zero
      // alpha.
      double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      if (std::hypot(dx, dy) > 15.0) continue;
      // A four-pointed star: |dx|^(1/2) + |dy|^(1/2) under a bound.
      bool star = std::sqrt(std::abs(dx)) + std::sqrt(std::abs(dy)) < 3.6;
      std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kSide + x) * 4)];
      if (star) {
        p[0] = 0x25, p[1] = 0x63, p[2] = 0xEB;
      } else {
        p[0] = 0xF7, p[1] = 0xF8, p[2] = 0xFA;
      }
      p[3] = 0xFF;
    }
  }
  return rgba;
}

host::WindowConfig main_window_config() {
  host::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.size = {1100, 720};
  main.min_size = host::LogicalSize{1100, 720};
  // On a smaller screen the minimum yields to it, down to the least size at
  // which the interface still reaches every control: the toolbar folds into
  // its tray, a private window's strip still shows its active tab whole and
  // the find bar its buttons from 370 px on, and the suggestions show all
  // six rows from 300 px on (ui/pages/toolbar.test.ts).
  main.min_size_floor = host::LogicalSize{370, 300};
  main.visible = false;
  main.decorations = false;
  main.drag_drop = false;
  return main;
}

std::expected<AppContext, std::string> build_app_context(AssetTable assets) {
  AppContext ctx;
  ctx.product_name = kProductName;
  ctx.version = kAppVersion;
  ctx.identifier = kAppIdentifier;
  ctx.package_name = kPackageName;
  ctx.authors = kAuthors;
  ctx.description = kDescription;

  ctx.windows.push_back(main_window_config());

  auto version = parse_version(kAppVersion);
  if (!version) return std::unexpected("invalid version `" + std::string(kAppVersion) + "`");
  ctx.semver = semver_parts(*version);

  // The JSON is built from the inside out because each level is moved into the next; a change made
  // to a level after its move would not reach the context.
  json::Array schemes;
  schemes.emplace_back(std::string(kDeepLinkScheme));
  json::Object desktop;
  desktop.set("schemes", json::Value(std::move(schemes)));
  json::Object deep_link;
  deep_link.set("desktop", json::Value(std::move(desktop)));
  json::Object plugins;
  plugins.set("deep-link", json::Value(std::move(deep_link)));
  ctx.plugin_config = json::Value(std::move(plugins));

  ctx.assets = assets;
  ctx.access_list = build_access_list();
  ctx.default_window_icon = default_window_icon();
  return ctx;
}

std::expected<AppContext, std::string> run_app_context_builder(AssetTable assets) {
  // The starting error stands unless the thread replaces it. The lambda writes to this local by
  // reference, so the call has to wait for the thread before returning.
  std::expected<AppContext, std::string> result = std::unexpected(std::string("the context was not built"));
  auto ran = runtime::run_on_thread_with_stack(8u * 1024u * 1024u, [&] { result = build_app_context(assets); });
  if (!ran) return std::unexpected("unable to create thread with 8MiB stack: " + ran.error());
  return result;
}

}  // namespace parvello
