// Whether a page is a private window's, and what a log line may say of its
// address. A page's privacy is fixed when its webview is built, as its
// engine storage is, wherever its tab moves later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parvello {

enum class PagePrivacy : std::uint8_t { Ordinary, Private };

// What a log line says in place of a private window's page address or site.
inline constexpr std::string_view kPrivatePageInLog = "(private page)";

// A page's address or site as a log line names it: `shown` for an ordinary
// page, nothing of it for a private window's. Every log line that carries a
// page's address, an address the page asked for, or the page's site takes
// it from here.
std::string page_address_for_log(PagePrivacy privacy, std::string shown);

}  // namespace parvello
