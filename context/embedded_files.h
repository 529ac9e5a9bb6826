// The interface's files, compressed into the program at build time, and the
// lookup the application origin answers with.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parvello {

// One file of the table: its absolute URL path ("/index.html"), its
// Brotli-compressed bytes and the content type it is served with.
struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::string_view content_type;
};

// A script hash a content security policy would admit for one page.
struct PageHash {
  std::string_view path;
  std::string_view hash;
};

// A read-only table fixed at build time. `script_hash` is the quoted source
// expression ('sha256-…') a content security policy would admit the script
// with; no page has hashes of its own, so `page_hashes` is empty.
struct AssetTable {
  std::span<const EmbeddedFile> files;
  std::string_view script_hash;
  std::span<const PageHash> page_hashes{};
};

// What the application origin sends for one request.
struct AssetResponse {
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The table generated from the interface build.
const AssetTable& embedded_asset_table();

// The entry a request path resolves to: the root stands for "index.html";
// otherwise the path without its leading "/", then with ".html", then with
// "/index.html", and last "index.html" itself. Null only when the table has
// no page at all.
const EmbeddedFile* resolve_asset(const AssetTable& table, std::string_view path);

// Resolves the path and decompresses the entry in full for this response.
std::expected<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view path);

// Decompresses one Brotli stream in full.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace parvello
