/*
 * Checks path resolution, serving and Brotli decoding against two tables. FixtureTable compresses
 * four short texts at run time, so the expected bytes stand in the tests themselves; BuiltTable
 * takes the table embedded in the program and compares it with the build folder on disk. Because
 * resolve_asset answers an unknown path with the index page, a non-null result proves little, so
 * tests that look for a particular file also compare the entry's path.
 */
#include "context/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace parvello {
namespace {

namespace fs = std::filesystem;

// Gives text the element type of a response body, so that EXPECT_EQ can compare the two vectors
// whole.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Makes one complete Brotli stream. A failed encode is recorded as a test failure but does not
// stop the caller, which still gets a vector.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  // `size` goes in as the room in `out` and comes back as the number of bytes written, so `out`
  // has to be cut to it afterwards.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Binary mode keeps line endings as they are on platforms that would translate them. A file that
// cannot be opened reads as empty.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small table with the shapes the fallback chain has to tell apart.
class FixtureTable : public ::testing::Test {
 protected:
  // Declaration order matters from here to `table`: `files` holds spans into these vectors and
  // `table` a span over `files`, so each must exist before the next is initialised.
  std::vector<std::uint8_t> index = compress("<!doctype html><div id=root></div>");
  std::vector<std::uint8_t> script = compress("console.log(1)");
  std::vector<std::uint8_t> docs = compress("docs page");
  std::vector<std::uint8_t> guide = compress("guide page");
  std::vector<EmbeddedFile> files{
      {"/index.html", index, "text/html"},
      {"/assets/app.js", script, "text/javascript"},
      {"/docs.html", docs, "text/html"},
      {"/guide/index.html", guide, "text/html"},
  };
  AssetTable table{files, "'sha256-x'", {}};
};

// "/docs" is found as "docs.html", while "/guide" needs the step after that, "guide/index.html".
// The last two cases pin that matching is case-sensitive and that only one leading slash is
// dropped, so both end at the index page.
TEST_F(FixtureTable, ResolvesEachPathThroughTheFallbackChain) {
  struct Case {
    std::string_view path;
    std::string_view file;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"assets/app.js", "/assets/app.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/newtab", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/ASSETS/APP.JS", "/index.html"},
      {"//assets/app.js", "/index.html"},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* file = resolve_asset(table, c.path);
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(file->path, c.file) << c.path;
  }
}

TEST_F(FixtureTable, ServesTheDecompressedBytesWithTheTableType) {
  auto response = serve_asset(table, "/assets/app.js");
  // error() may be called only when there is no value. The streamed part is evaluated only when
  // the assertion fails, so that holds here.
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->content_type, "text/javascript");
  EXPECT_EQ(response->body, bytes_of("console.log(1)"));

  auto page = serve_asset(table, "/history");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_EQ(page->body, bytes_of("<!doctype html><div id=root></div>"));
}

// Three kinds of damage: a stream cut short by two bytes, a whole stream with one byte left over,
// and bytes that were never compressed. Each must give an error that names the path.
TEST_F(FixtureTable, ACorruptEntryIsAFailureNotAnEmptyBody) {
  std::vector<std::uint8_t> truncated(script.begin(), script.end() - 2);
  std::vector<std::uint8_t> trailing = script;
  trailing.push_back(0);
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  for (std::span<const std::uint8_t> bad : {std::span<const std::uint8_t>(truncated), std::span<const std::uint8_t>(trailing),
                                            std::span<const std::uint8_t>(garbage)}) {
    // files[1] is the script. `table` sees the change because its span covers the same elements,
    // and the next test gets a fresh fixture.
    files[1].compressed = bad;
    auto response = serve_asset(table, "/assets/app.js");
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().find("/assets/app.js"), std::string::npos) << response.error();
  }
}

// Without entries even the index fallback finds nothing, and serve_asset has to turn that null
// into an error.
TEST(EmptyTable, HasNoPageToServe) {
  AssetTable empty{};
  EXPECT_EQ(resolve_asset(empty, "/"), nullptr);
  EXPECT_FALSE(serve_asset(empty, "/anything").has_value());
}

// The text is 208,890 bytes long: 20,000 lines of six fixed characters each, plus 88,890 digits.
TEST(Brotli, DecompressesLargeOutputsAcrossManyChunks) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  auto out = brotli_decompress(compress(big));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, bytes_of(big));
}

// The table generated from the real interface build.
class BuiltTable : public ::testing::Test {
 protected:
  const AssetTable& table = embedded_asset_table();
  const fs::path dist = PARVELLO_UI_DIST_DIR;

  // A failed request is recorded without ending the test, and an empty text is returned in place
  // of the body.
  std::string served_text(std::string_view path) {
    auto response = serve_asset(table, path);
    EXPECT_TRUE(response.has_value());
    return response ? std::string(response->body.begin(), response->body.end()) : std::string();
  }
};

TEST_F(BuiltTable, HoldsTheTenFilesOfTheBuildByteForByte) {
  ASSERT_EQ(table.files.size(), 10u);
  std::size_t on_disk = 0;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    ++on_disk;
    // generic_string() writes "/" on every platform, so a file in the assets folder becomes
    // "/assets/<name>", the form the table uses.
    const std::string path = "/" + item.path().lexically_relative(dist).generic_string();
    const EmbeddedFile* file = resolve_asset(table, path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, path);
    auto body = brotli_decompress(file->compressed);
    ASSERT_TRUE(body.has_value()) << path;
    EXPECT_EQ(*body, read_file(item.path())) << path;
  }
  // Ten different paths on disk, each equal to an entry's path, in a table of ten entries: no
  // entry is left without a file.
  EXPECT_EQ(on_disk, 10u);
}

TEST_F(BuiltTable, GivesEachKindOfFileItsExactContentType) {
  const std::pair<std::regex, std::string_view> kinds[] = {
      {std::regex(R"(/index\.html)"), "text/html"},
      {std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.js)"), "text/javascript"},
      {std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.css)"), "text/css"},
      {std::regex(R"(/assets/inter-latin(-ext)?-[A-Za-z0-9_-]{8}\.woff2)"), "application/font-woff"},
      {std::regex(R"(/assets/icon-64(-dark)?-[A-Za-z0-9_-]{8}\.png)"), "image/png"},
      {std::regex(R"(/favicon-32\.png|/icon-180\.png)"), "image/png"},
      {std::regex(R"(/favicon\.ico)"), "image/vnd.microsoft.icon"},
  };
  for (const EmbeddedFile& file : table.files) {
    const std::string path(file.path);
    int matched = 0;
    for (const auto& [pattern, type] : kinds) {
      if (!std::regex_match(path, pattern)) continue;
      ++matched;
      EXPECT_EQ(file.content_type, type) << path;
    }
    // Zero means a file of no known kind, two or more that the patterns overlap.
    EXPECT_EQ(matched, 1) << path << " is not one of the ten files";
  }
}

TEST_F(BuiltTable, RootAndUnknownRoutesServeThePage) {
  const std::string page = served_text("");
  EXPECT_EQ(page, served_text("/"));
  EXPECT_EQ(page, served_text("/settings"));
  EXPECT_EQ(page, served_text("/assets/none.js"));
  EXPECT_EQ(serve_asset(table, "")->content_type, "text/html");
  EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST_F(BuiltTable, EveryReferenceOfThePageResolvesToItsOwnFile) {
  const std::string page = served_text("/index.html");
  std::smatch m;
  std::string rest = page;
  const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
  int references = 0;
  while (std::regex_search(rest, m, reference)) {
    const EmbeddedFile* file = resolve_asset(table, m[1].str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, m[1].str()) << "the page names a file the table lacks";
    ++references;
    // `m` points into `rest`, so its captures must be read before `rest` is replaced by what
    // follows the match.
    rest = m.suffix();
  }
  EXPECT_EQ(references, 5);  // script, style sheet, three icons
  EXPECT_EQ(page.find("<style"), std::string::npos);
  // The lookahead refuses a tag that has src= before its closing ">", so only a script without a
  // source matches.
  EXPECT_EQ(std::regex_search(page, std::regex(R"(<script(?![^>]*\bsrc=))")), false) << "inline script";
}

TEST_F(BuiltTable, TheIconFileHoldsThreePngImages) {
  auto ico = serve_asset(table, "/favicon.ico");
  ASSERT_TRUE(ico.has_value());
  const auto& b = ico->body;
  ASSERT_GE(b.size(), 6u + 3 * 16u);
  EXPECT_EQ(b[2] | (b[3] << 8), 1);  // icon
  ASSERT_EQ(b[4] | (b[5] << 8), 3);
  const int sizes[] = {16, 32, 48};
  for (int k = 0; k < 3; ++k) {
    // The directory entries follow a 6-byte header, 16 bytes each, so they start at 6, 22 and 38.
    const std::uint8_t* e = b.data() + 6 + 16 * k;
    EXPECT_EQ(e[0], sizes[k]);
    EXPECT_EQ(e[1], sizes[k]);
    // The offset is little-endian. The top byte is widened to unsigned first, since a value of 128
    // or more shifted by 24 would not fit a signed int.
    const std::uint32_t offset = e[12] | (e[13] << 8) | (e[14] << 16) | (static_cast<std::uint32_t>(e[15]) << 24);
    ASSERT_LT(offset + 8, b.size());
    EXPECT_EQ(std::memcmp(b.data() + offset, "\x89PNG\r\n\x1a\n", 8), 0) << "image " << k << " is not PNG-coded";
  }
}

TEST_F(BuiltTable, TheScriptHashAdmitsTheScript) {
  const EmbeddedFile* script = nullptr;
  for (const EmbeddedFile& file : table.files)
    if (file.content_type == "text/javascript") script = &file;
  ASSERT_NE(script, nullptr);
  auto body = brotli_decompress(script->compressed);
  ASSERT_TRUE(body.has_value());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_TRUE(EVP_Digest(body->data(), body->size(), digest, &size, EVP_sha256(), nullptr));
  unsigned char encoded[64];
  const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  // The 32 digest bytes make eleven groups of four characters, the last one padded: 44, which with
  // the closing zero fits `encoded`.
  ASSERT_EQ(length, 44);
  EXPECT_EQ(table.script_hash, "'sha256-" + std::string(reinterpret_cast<char*>(encoded), 44) + "'");
  EXPECT_TRUE(table.page_hashes.empty());
}

TEST_F(BuiltTable, ConcurrentRequestsGetIdenticalBytes) {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
  // Each thread writes a vector of its own, and both are read only after the joins, so the test
  // itself needs no lock.
  std::thread a([&] { first = serve_asset(table, "/")->body; });
  std::thread b([&] { second = serve_asset(table, "/")->body; });
  a.join();
  b.join();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace parvello
