/*
 * Follows bookmarks from file text into a Store and back out: parsing Chromium, Netscape and
 * exported documents, merging the entries, exporting them, and finding browsers' files on disk.
 * The parser tests compare flattened lists in document order, so the order of the walk is checked
 * along with the content. The BookmarkMerge tests drive a Store and read bookmarks.json back,
 * which shows what was saved and not just what is in memory. Their steps depend on each other,
 * since later ones count on the bookmarks and files that earlier ones left behind.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "src/store/bookmark_commands.h"
#include "src/store/bookmark_import.h"
#include "src/store/bookmarks.h"
#include "src/store/bookmark_transfer_commands.h"
#include "src/store/browser_bookmark_files.h"
#include "src/store/netscape_bookmarks.h"
#include "src/store/store_test_support.h"
#include "tests/support/test_paths.h"

namespace parvello {
namespace {

using testing::put;
using testing::read;
namespace sfs = std::filesystem;

// The result is unwrapped unchecked, so a fixture that can't be read ends the test here instead of
// handing empty text to a parser.
std::string fixture(std::string_view name) {
  return fs::read_file(sfs::path(PARVELLO_SOURCE_DIR) / "tests/data/bookmarks" / name).value();
}

// The marker keeps an entry without a folder apart from one whose folder is an empty string.
std::string folder_of(const ImportEntry& e) { return e.folder.value_or("<top>"); }

TEST(BookmarkImport, ChromiumFileWrittenByChromium) {
  auto entries = parse_import_document(fixture("chromium-Bookmarks"));
  ASSERT_TRUE(entries) << entries.error();
  // javascript: and file: bookmarks stay out; the unnamed folder adds no level.
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& e : *entries) tree.emplace_back(folder_of(e) + " | " + e.title, e.url);
  // The walk takes bookmark_bar before other, and children in file order; the root's own name is
  // the first folder level. The address that appears twice stays in the list, because parsing
  // keeps duplicates and the merge drops them. The untitled bookmark keeps its empty title for the
  // same reason: putting the address in its place is the merge's work.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bookmarks bar | Debian", "https://www.debian.org/"},
      {"Bookmarks bar/News | LWN.net", "https://lwn.net/"},
      {"Bookmarks bar/News | Ünïcödé — Nachrichten", "https://www.tagesschau.de/"},
      {"Bookmarks bar/News/Deep/Deeper | 日本語のページ", "https://www.nhk.or.jp/"},
      {"Bookmarks bar | In an unnamed folder", "http://example.com/unnamed"},
      {"Other bookmarks | Padded title", "https://example.org/padded"},
      {"Other bookmarks | ", "https://example.org/untitled"},
      {"Other bookmarks | Same address again", "https://www.debian.org/"},
  };
  EXPECT_EQ(tree, expected);
  // A lower bound, in November 2023, stands in for exact times. A date_added that can't be read
  // gives 0 and fails here.
  for (const auto& e : *entries) EXPECT_GT(e.added_at, 1'700'000'000'000u) << e.url;
}

TEST(BookmarkImport, NetscapeFile) {
  auto entries = parse_import_document(fixture("bookmarks.html"));
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& e : *entries) tree.emplace_back(folder_of(e) + " | " + e.title, e.url);
  // Titles and addresses must come out with plain &, < and > characters. The last link lies
  // outside any folder, so its folder is absent, not empty.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bookmarks bar | Debian", "https://www.debian.org/"},
      {"Bookmarks bar/News | LWN.net", "https://lwn.net/"},
      {"Bookmarks bar/News | Ünïcödé — Nachrichten & mehr", "https://www.tagesschau.de/"},
      {"Bookmarks bar/News/Deep | 日本語のページ", "https://www.nhk.or.jp/"},
      {"<top> | Query <escaped>", "https://example.org/search?q=a&b=c"},
  };
  EXPECT_EQ(tree, expected);
  // Netscape files count in seconds and entries in milliseconds: 1781270501 becomes 1781270501000.
  EXPECT_EQ((*entries)[0].added_at, 1'781'270'501'000u);
  // 0 means the time is unknown; the merge later puts the time of the import in its place.
  EXPECT_EQ((*entries)[4].added_at, 0u);
}

TEST(BookmarkImport, NetscapeFileExportedByChromium) {
  auto entries = parse_import_document(fixture("chromium-bookmarks.html"));
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& e : *entries) tree.emplace_back(folder_of(e) + " | " + e.title, e.url);
  // The same bookmarks as the "Bookmarks" file above; the export writes
  // "Other bookmarks" at the top level, without a folder of its own.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bookmarks bar | Debian", "https://www.debian.org/"},
      {"Bookmarks bar/News | LWN.net", "https://lwn.net/"},
      {"Bookmarks bar/News | Ünïcödé — Nachrichten", "https://www.tagesschau.de/"},
      {"Bookmarks bar/News/Deep/Deeper | 日本語のページ", "https://www.nhk.or.jp/"},
      {"Bookmarks bar | In an unnamed folder", "http://example.com/unnamed"},
      {"<top> | Padded title", "https://example.org/padded"},
      {"<top> | ", "https://example.org/untitled"},
      {"<top> | Same address again", "https://www.debian.org/"},
  };
  EXPECT_EQ(tree, expected);
  // All the links in this fixture share one time, so an exact comparison works where the Chromium
  // file above needed a bound.
  for (const auto& e : *entries) EXPECT_EQ(e.added_at, 1'797'283'774'000u) << e.url;
}

TEST(BookmarkImport, NetscapeEdges) {
  std::string deep = "  <!doctype netscape-bookmark-file-1>\n";
  // 129 nested lists are refused here and 128 are read further down, so the two cases together
  // hold the depth limit at 128.
  for (int i = 0; i < 129; ++i) deep += "<DL><p>";
  deep += "<DT><A HREF=\"https://a/\">a</A>";
  auto refused = parse_import_document(deep);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("not a bookmarks file: ")) << refused.error();

  std::string fine = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
  for (int i = 0; i < 128; ++i) fine += "<DL>";
  // The lists are left open, the address is in single quotes and the title is made of character
  // references: hex 41 is A and decimal 66 is B. The plus sign that a Chromium date_added may
  // carry makes this ADD_DATE unknown, without costing the entry itself.
  fine += "<DT><A HREF='https://a/' ADD_DATE=+5>&#x41;&#66;</A>";
  auto read = parse_import_document(fine);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)[0].title, "AB");
  EXPECT_EQ((*read)[0].added_at, 0u);  // seconds are digits only

  // Other HTML keeps the JSON reader's error; a Netscape file without links has none.
  auto html = parse_import_document("<html><a href='https://a/'>a</a></html>");
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().starts_with("not a bookmarks file: ")) << html.error();
  EXPECT_EQ(parse_import_document("<!DOCTYPE NETSCAPE-Bookmark-file-1><DL></DL>").error(),
            "no bookmarks found in this file");
}

TEST(BookmarkImport, DocumentCases) {
  struct Case {
    std::string text;
    std::string outcome;  // the first url, or the error text's start
  };
  const Case cases[] = {
      {R"({"entries":[],"roots":{"other":{"children":[{"url":"https://r/","name":"R"}]}}})", "https://r/"},
      {R"({"entries":[{"title":"no url"}]})", "no bookmarks found in this file"},
      {R"({"entries":[{"url":"https://a/","title":null}]})", "no bookmarks found in this file"},
      {R"({"entries":[{"url":"javascript:x"}]})", "javascript:x"},
      {R"({"entries":[{"url":""}]})", ""},
      {R"({"roots":{"bookmark_bar":{"children":[{"url":"HTTP://UPPER/"},{"url":"javascript:1"}]}}})",
       "no bookmarks found in this file"},
      {R"([1,2])", "no bookmarks found in this file"},
      {R"({"entries":)", "not a bookmarks file: "},
  };
  for (const auto& c : cases) {
    auto result = parse_import_document(c.text);
    const std::string got = result ? (*result)[0].url : result.error();
    // Any text starts with an empty outcome, so the second half insists on a real result for the
    // case that expects an empty url; otherwise an error would pass there too.
    EXPECT_TRUE(got.starts_with(c.outcome) && (result || !c.outcome.empty())) << c.text << " -> " << got;
  }
}

TEST(BookmarkImport, ChromiumTimes) {
  // 13300000000000000 less the offset 11644473600000000 leaves 1655526400000000 microseconds, or
  // 1655526400000 ms. The offset itself gives 0, the same as unknown, and 1000 microseconds more
  // give 1. Twenty nines don't fit in 64 bits and are caught before the last digit is added. The
  // final case has a usable value but is a JSON number, and only text is accepted.
  const std::pair<json::Value, std::uint64_t> cases[] = {
      {json::Value("13300000000000000"), 1'655'526'400'000u},
      {json::Value("+13300000000000000"), 1'655'526'400'000u},
      {json::Value("0"), 0},
      {json::Value("11644473600000000"), 0},
      {json::Value("11644473600001000"), 1},
      {json::Value(""), 0},
      {json::Value("+"), 0},
      {json::Value("-1"), 0},
      {json::Value("++1"), 0},
      {json::Value("13x"), 0},
      {json::Value("99999999999999999999"), 0},
      {json::Value(13300000000000000ULL), 0},
  };
  for (const auto& [value, ms] : cases) EXPECT_EQ(chromium_time_to_unix_ms(&value), ms) << json::write(value);
  // A null pointer stands for an absent member, as when a bookmark node has no date_added.
  EXPECT_EQ(chromium_time_to_unix_ms(nullptr), 0u);
}

class BookmarkMerge : public ::testing::Test, public testing::StoreFixture {
 protected:
  // Base classes are built before members, so the fixture is ready when load() runs, and the store
  // is destroyed before the fixture it was loaded from.
  BookmarkMerge() : store(load()) {}
  std::unique_ptr<Store> store;
  testing::RecordingEvents events;
};

TEST_F(BookmarkMerge, FoldersDuplicatesAndTheSecondImport) {
  const std::string long_name(130, 'n');
  // " A / /B " splits at the slashes, each piece is trimmed and the blank one dropped, which gives
  // the key A/B that the second entry finds again. Folders are resolved before the address is
  // checked, hence C. The 130-character name is stored cut to 120, but its key keeps all 130, so
  // the fifth entry lands in the fourth one's folder.
  const std::vector<ImportEntry> entries = {
      {"https://a/", "  A  ", " A / /B ", 5},
      {"https://b/", " ", "A/B", 0},
      {"https://a/", "dup", "C", 0},  // skipped, but C is still made
      {"https://l/", "L", long_name, 0},
      {"https://m/", "M", long_name, 0},
  };
  ASSERT_EQ(import_bookmark_entries(*store, entries, 77).value(), 4u);
  // The saved file is parsed, not the store asked, so this also proves that the merge was written.
  const auto file = parse_bookmarks_file(read(path("bookmarks.json"))).value();
  // A miss gives a default folder with id 0. Folders made by the merge take their ids from a
  // counter raised before use, so the checks against 0 below tell found from not found.
  auto folder = [&](std::string_view name) {
    auto it = std::ranges::find(file.folders, name, &BookmarkFolder::name);
    return it == file.folders.end() ? BookmarkFolder{} : *it;
  };
  auto bookmark = [&](std::string_view url) {
    auto it = std::ranges::find_if(file.items, [&](const Bookmark& b) { return b.url == url; });
    return it == file.items.end() ? Bookmark{} : *it;
  };
  ASSERT_EQ(file.folders.size(), 4u);  // A, B inside A, C, and one long folder
  EXPECT_EQ(folder("A").parent, std::nullopt);
  EXPECT_EQ(folder("B").parent, folder("A").id);
  EXPECT_NE(folder("C").id, 0u);
  EXPECT_NE(folder(std::string(120, 'n')).id, 0u);
  ASSERT_EQ(file.items.size(), 4u);
  EXPECT_EQ(bookmark("https://a/").title, "A");
  EXPECT_EQ(bookmark("https://a/").added_at, 5u);
  EXPECT_EQ(bookmark("https://a/").folder, folder("B").id);
  // A title that is blank after trimming is replaced by the address, and an added_at of 0 by the
  // 77 passed as the current time.
  EXPECT_EQ(bookmark("https://b/").title, "https://b/");
  EXPECT_EQ(bookmark("https://b/").added_at, 77u);
  EXPECT_EQ(bookmark("https://b/").folder, folder("B").id);
  // One long folder, found again by its whole key.
  EXPECT_EQ(bookmark("https://l/").folder, folder(std::string(120, 'n')).id);
  EXPECT_EQ(bookmark("https://m/").folder, folder(std::string(120, 'n')).id);

  // The same again: nothing added, nothing written.
  sfs::remove(path("bookmarks.json"));
  // With the file removed first, any write would bring it back. No address is new and no empty
  // folders are listed, so the merge leaves its save flag off.
  EXPECT_EQ(import_bookmark_entries(*store, entries, 78).value(), 0u);
  EXPECT_FALSE(sfs::exists(path("bookmarks.json")));
}

TEST_F(BookmarkMerge, BadFilesLeaveTheBookmarksAlone) {
  ASSERT_EQ(import_bookmark_entries(*store, {{"https://a/", "A", std::nullopt, 1}}, 1).value(), 1u);
  const std::string before = read(path("bookmarks.json"));
  // A lone byte E9 is Latin-1 and not valid UTF-8, so the text is refused although its JSON
  // structure is complete.
  put(path("latin1.json"), "{\"entries\":[{\"url\":\"https://\xe9/\"}]}");
  put(path("broken.json"), "{\"entries\":[");
  // missing.json is never created, which covers the failed read next to the two failed parses.
  for (const char* name : {"latin1.json", "broken.json", "missing.json"}) {
    EXPECT_FALSE(import_bookmarks_file(*store, events, path(name))) << name;
  }
  // Comparing whole bytes shows that a refused file causes no change to what is saved.
  EXPECT_EQ(read(path("bookmarks.json")), before);
  EXPECT_TRUE(events.take().empty());
  // A file that reaches the merge announces, even when nothing was new.
  put(path("again.json"), R"({"entries":[{"url":"https://a/"}]})");
  EXPECT_EQ(import_bookmarks_file(*store, events, path("again.json")).value(), 0u);
  EXPECT_EQ(events.take(), std::vector<std::string>{"bookmarks-changed"});
}

TEST_F(BookmarkMerge, ExportRoundTripAndEmptyDocument) {
  EXPECT_EQ(export_bookmarks(*store, path("empty.json")).value(), 0u);
  EXPECT_EQ(read(path("empty.json")), "{\n  \"entries\": []\n}");

  // Both X and Y count as holding this bookmark, because the export marks the bookmark's folder
  // and then each parent above it. That is why the expected text has no "folders" member. It also
  // checks that quotes are escaped while the umlaut stays as it is.
  ASSERT_TRUE(import_bookmark_entries(*store, {{"https://a/", "Ä \"q\"", "X/Y", 3}}, 1));
  ASSERT_EQ(export_bookmarks(*store, path("out.json")).value(), 1u);
  EXPECT_EQ(read(path("out.json")),
            "{\n  \"entries\": [\n    {\n      \"url\": \"https://a/\",\n      \"title\": \"Ä \\\"q\\\"\",\n"
            "      \"folder\": \"X/Y\",\n      \"added_at\": 3\n    }\n  ]\n}");
  // A failed export leaves what was there whole and no temporary file.
  EXPECT_FALSE(export_bookmarks(*store, path("no-such-dir") / "out.json"));
  // The child makes the folder non-empty, so a folder removed or replaced by the failed export
  // would be noticed.
  sfs::create_directories(path("taken") / "child");
  EXPECT_FALSE(export_bookmarks(*store, path("taken")));
  EXPECT_TRUE(sfs::exists(path("taken") / "child"));
  for (const auto& e : sfs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".export-"), std::string::npos) << e.path();
  }
}

// The export writes a file and only a file: what is not one is refused with
// a sentence of its own and left as it was; a link is written through and
// stays a link.
TEST_F(BookmarkMerge, ExportRefusesWhatIsNotAFileAndWritesThroughLinks) {
  ASSERT_TRUE(import_bookmark_entries(*store, {{"https://a/", "A", std::nullopt, 3}}, 1));
  sfs::create_directories(path("folder"));
  // Opening a pipe for writing blocks while nobody reads it, so a test that hangs here points to
  // the path being opened before its type was checked.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = path("sock").string();
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero, which
  // the zeroed addr supplies.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // A device node of its own (as root: the "full" device), never a real one.
  const bool device = ::mknod(path("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
  sfs::create_symlink("folder", path("link-to-folder"));
  struct Case {
    const char* name;
    const char* error;
    sfs::file_type kind;
  } cases[] = {
      {"folder", "the path is a folder, not a file", sfs::file_type::directory},
      {"link-to-folder", "the path is a folder, not a file", sfs::file_type::symlink},
      {"pipe", "the path is a pipe, not a file", sfs::file_type::fifo},
      {"sock", "the path is a socket, not a file", sfs::file_type::socket},
      {"full", "the path is a device, not a file", sfs::file_type::character},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.name) == "full" && !device) continue;  // mknod needs root
    SCOPED_TRACE(c.name);
    auto exported = store_command::export_bookmarks_to_file(*store, events, path(c.name).string());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), c.error);
    // symlink_status looks at the entry itself without following it, so the link to the folder
    // must still be a link and not merely lead to one.
    EXPECT_EQ(sfs::symlink_status(path(c.name)).type(), c.kind);
  }
  ::close(sock);
  // Neither the folder's own path nor the link to it may have put a file inside.
  EXPECT_TRUE(sfs::is_empty(path("folder")));

  // Links, a chain of them and a dangling one: the file they name is written.
  put(path("target.json"), "old");
  ::chmod(path("target.json").c_str(), 0600);
  sfs::create_symlink("target.json", path("link.json"));
  sfs::create_symlink(path("link.json"), path("chain.json"));
  sfs::create_directories(path("sub"));
  // A relative target counts from the link's own folder. sub exists but made.json doesn't, so the
  // export has to create it there.
  sfs::create_symlink("sub/made.json", path("dangling.json"));
  for (const char* name : {"link.json", "chain.json", "dangling.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(store_command::export_bookmarks_to_file(*store, events, path(name).string()).value(), 1u);
    EXPECT_TRUE(sfs::is_symlink(path(name)));
  }
  EXPECT_TRUE(read(path("target.json")).find("https://a/") != std::string::npos);
  // The target was set to 0600 beforehand; writing through the links must not widen that.
  EXPECT_EQ(sfs::status(path("target.json")).permissions() & sfs::perms::all, sfs::perms::owner_read | sfs::perms::owner_write);
  EXPECT_TRUE(read(path("sub") / "made.json").find("https://a/") != std::string::npos);
  EXPECT_EQ(sfs::read_symlink(path("link.json")), "target.json");
  for (const auto& e : sfs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".export-"), std::string::npos) << e.path();
  }
}

// Folders without bookmarks leave in the export and come back with the
// import; a reader that does not know them reads the entries as before.
TEST_F(BookmarkMerge, EmptyFoldersSurviveExportAndImport) {
  ASSERT_TRUE(import_bookmark_entries(*store, {{"https://a/", "A", "Full", 3}}, 1));
  auto empty = create_bookmark_folder(*store, events, "Empty", std::nullopt);
  ASSERT_TRUE(empty);
  auto inner = create_bookmark_folder(*store, events, "Inner", empty->id);
  ASSERT_TRUE(inner);
  // The lambda returns a copy of the folders, which can be searched after the read has ended. The
  // import reports only a count, so Full's id has to be looked up by name.
  const auto folders = store->read_bookmarks([](const BookmarksFile& f) { return f.folders; });
  auto full = std::ranges::find(folders, "Full", &BookmarkFolder::name);
  ASSERT_NE(full, folders.end());
  ASSERT_TRUE(create_bookmark_folder(*store, events, "Also empty", full->id));
  ASSERT_EQ(export_bookmarks(*store, path("out.json")).value(), 1u);
  const auto exported = json::parse(read(path("out.json")));
  ASSERT_TRUE(exported);
  // Paths come in the order of the stored folders. Full is left out because it holds a bookmark
  // and the entry's own path brings it back, while its empty child is listed.
  EXPECT_EQ(json::write((*exported)["folders"]), R"(["Empty","Empty/Inner","Full/Also empty"])");
  // The entries-only reader takes the same file and drops the folder list.
  ASSERT_EQ(parse_import_document(read(path("out.json"))).value().size(), 1u);

  // Into a fresh profile: the bookmark and every folder, saved.
  testing::StoreFixture other;
  auto fresh = other.load();
  testing::RecordingEvents fresh_events;
  EXPECT_EQ(import_bookmarks_file(*fresh, fresh_events, path("out.json")).value(), 1u);
  const auto file = parse_bookmarks_file(read(other.path("bookmarks.json"))).value();
  std::vector<std::string> paths;
  for (const auto& f : file.folders) paths.push_back(bookmark_folder_path(file.folders, f.id).value_or("?"));
  // The import makes the folders its entries need first and the listed empty ones after them, so
  // the stored order differs from the expected list until sorted.
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"Empty", "Empty/Inner", "Full", "Full/Also empty"}));

  // Only empty folders: still a document, and what it adds is saved.
  testing::StoreFixture third;
  auto bare = third.load();
  put(path("folders.json"), R"({"entries":[],"folders":["Kept"]})");
  // No bookmark is added, so the count is 0, yet the one listed folder made is enough to have the
  // file saved.
  EXPECT_EQ(import_bookmarks_file(*bare, fresh_events, path("folders.json")).value(), 0u);
  const auto bare_file = parse_bookmarks_file(read(third.path("bookmarks.json"))).value();
  ASSERT_EQ(bare_file.folders.size(), 1u);
  EXPECT_EQ(bare_file.folders[0].name, "Kept");
}

TEST(BrowserBookmarkFiles, LevelsOrderAndProfiles) {
  fs::testing::TestDir dir;
  const auto local = dir.path() / "local";
  const std::string chromium = fixture("chromium-Bookmarks");
  // An ASSERT inside a lambda leaves only the lambda, so the test itself would run on after a
  // failed write.
  auto place = [&](const sfs::path& folder, const std::string& bytes) {
    sfs::create_directories(folder);
    ASSERT_TRUE(fs::write_file_bytes(folder / "Bookmarks", bytes));
  };
  place(local / "Google/Chrome/User Data/Default", chromium);
  place(local / "Google/Chrome/User Data/Profile 2", chromium);
  place(local / "Google/Chrome/User Data/Default/Nested", chromium);  // below a hit: not searched
  place(local / "Google/Chrome", chromium);                           // in the browser's folder: not examined
  place(local / "Vivaldi/a/b/c", chromium);                           // level 3: too deep
  place(local / "Chromium/Z", chromium);
  // Its only bookmark is a javascript: one, which the parser drops. The file then has no bookmarks
  // and is missing from the expected list.
  place(local / "Chromium/B", R"({"roots":{"other":{"children":[{"url":"javascript:1"}]}}})");
  place(local / "Chromium/a", chromium);
  place(dir.path() / "config/chromium/Default", chromium);

  // Both base folders are set at once, so a single search covers the two layouts and shows which
  // comes first.
  BookmarkSearchEnvironment env;
  env.local_app_data = local.string();
  env.xdg_config_home = (dir.path() / "config").string();
  const auto found = find_browser_bookmark_files(env);
  std::vector<std::string> seen;
  for (const auto& f : found) {
    seen.push_back(f.browser + " " + f.profile + " " + std::to_string(f.count));
    EXPECT_TRUE(sfs::exists(f.path)) << f.path;
  }
  // Hits under the local folder come before the one under config. Z stands before a because
  // uppercase letters sort first by byte value. The 8 is the number of bookmarks the fixture
  // parses to, duplicates included.
  EXPECT_EQ(seen, (std::vector<std::string>{"Google Chrome Default 8", "Google Chrome Profile 2 8", "Chromium Z 8",
                                            "Chromium a 8", "Chromium Default 8"}));
  // The path names the Bookmarks file itself, not the profile folder around it.
  EXPECT_EQ(found[0].path, (local / "Google/Chrome/User Data/Default/Bookmarks").string());
}

}  // namespace
}  // namespace parvello
