// Netscape bookmark files (bookmarks.html, as browsers export them): the
// links under the folder names of their nested lists.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/store/bookmark_import.h"

namespace parvello {

// Lists nested deeper than this refuse the file.
inline constexpr std::size_t kNetscapeMaxDepth = 128;

// True when the text opens, after white space, with the Netscape doctype
// (letters in any case).
bool looks_like_netscape_bookmarks(std::string_view text);

// Each <A HREF> with an http or https address, its title and ADD_DATE
// (seconds, kept as milliseconds), under the trimmed <H3> names of the <DL>
// lists around it. Never empty, or the error text.
std::expected<std::vector<ImportEntry>, std::string> parse_netscape_bookmarks(std::string_view text);

// Character references decoded (named ones of the format, decimal and hex).
std::string decode_html_references(std::string_view text);

}  // namespace parvello
