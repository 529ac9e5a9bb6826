/*
 * Turns a requested path into a decompressed page or asset from a table of Brotli-compressed
 * files. serve_asset runs the steps in order: resolve_asset picks the entry, brotli_decompress
 * unpacks it, and the entry's content type goes out with the bytes. Failures come back as error
 * texts.
 */
#include "context/embedded_files.h"

#include <brotli/decode.h>

#include <memory>

namespace parvello {
namespace {

// The size test runs first and ensures at least one character, so front() is valid even for an
// empty key.
const EmbeddedFile* find(const AssetTable& table, std::string_view key) {
  for (const EmbeddedFile& file : table.files) {
    // Table paths carry their leading "/"; lookup keys do not.
    if (file.path.size() == key.size() + 1 && file.path.front() == '/' && file.path.substr(1) == key) return &file;
  }
  return nullptr;
}

}  // namespace

const EmbeddedFile* resolve_asset(const AssetTable& table, std::string_view path) {
  if (path.empty() || path == "/") return find(table, "index.html");
  // For "/settings" the key is "settings", tried as itself, then "settings.html", then
  // "settings/index.html".
  std::string key(path.front() == '/' ? path.substr(1) : path);
  if (const EmbeddedFile* file = find(table, key)) return file;
  if (const EmbeddedFile* file = find(table, key + ".html")) return file;
  if (const EmbeddedFile* file = find(table, key + "/index.html")) return file;
  // An unknown path gets the main page, so null means the table has no index.html.
  return find(table, "index.html");
}

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected("could not create a Brotli decoder");

  std::vector<std::uint8_t> out;
  std::uint8_t chunk[16384];
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  for (;;) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Keeps only the bytes written in this pass; a 40000-byte file needs at least three passes of
    // 16384.
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::unexpected("trailing bytes after the Brotli stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was supplied at the start, so a request for more means the stream ends early.
        return std::unexpected("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(std::string("corrupt Brotli stream: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

std::expected<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view path) {
  const EmbeddedFile* file = resolve_asset(table, path);
  if (!file) return std::unexpected("the interface has no page");
  auto body = brotli_decompress(file->compressed);
  if (!body) return std::unexpected(std::string(file->path) + ": " + body.error());
  return AssetResponse{std::string(file->content_type), std::move(*body)};
}

}  // namespace parvello
