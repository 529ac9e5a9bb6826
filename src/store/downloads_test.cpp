#include <gtest/gtest.h>

#include "src/store/download_destination.h"
#include "src/store/downloads.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::put;
using testing::read;
namespace sfs = std::filesystem;

TEST(DownloadDestination, FreeNamesAndUnusableFolders) {
  fs::testing::TestDir dir;
  const auto folder = dir.path() / "dl";
  const sfs::path proposed = "/home/u/Downloads/b.pdf";
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, folder / "b.pdf");
  put(folder / "b.pdf", "someone else's");
  // The file on disk and a running download's path both count as taken.
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, folder / "b (1).pdf");
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {(folder / "b (1).pdf").string()}).destination,
            folder / "b (2).pdf");
  for (int n = 1; n <= 100; ++n) put(folder / ("b (" + std::to_string(n) + ").pdf"), "x");
  EXPECT_EQ(place_in_download_folder(folder.string(), proposed, {}).destination, std::nullopt);
  EXPECT_EQ(read(folder / "b.pdf"), "someone else's");

  auto relative = place_in_download_folder("downloads", proposed, {});
  EXPECT_EQ(relative.destination, std::nullopt);
  EXPECT_EQ(relative.log, "[DOWNLOAD] ignoring a download folder that is not absolute: downloads");
  put(dir.path() / "file", "x");
  const std::string blocked = (dir.path() / "file" / "sub").string();
  auto unusable = place_in_download_folder(blocked, proposed, {});
  EXPECT_EQ(unusable.destination, std::nullopt);
  EXPECT_EQ(unusable.log, "[DOWNLOAD] could not use the download folder " + blocked + "; saving to the default");
  // A trailing blank makes another folder name, tested as given.
  EXPECT_EQ(place_in_download_folder(folder.string() + " ", proposed, {}).destination,
            sfs::path(folder.string() + " ") / "b.pdf");
}

TEST(DownloadFailureText, ByMeaningOfTheReason) {
  const std::pair<int, const char*> cases[] = {
      {0, nullptr},
      {3, "not enough disk space"},
      {12, "the connection was lost"},
      {15, "the connection was lost"},
      {16, "the server refused the request"},
      {25, "the server refused the request"},
      {2, "the destination is not writable"},
      {5, "the file is too large for the destination"},
      {999, "the transfer stopped"},
      {-1, "the transfer stopped"},
  };
  for (const auto& [reason, text] : cases) {
    auto got = download_failure_text(reason);
    if (!text) {
      EXPECT_FALSE(got) << reason;
    } else {
      EXPECT_EQ(got, std::optional<std::string>(text)) << reason;
    }
  }
}

class DownloadsFileTest : public ::testing::Test, public testing::StoreFixture {};

TEST_F(DownloadsFileTest, AllKeysCompactAndTheCounterNeverGoesBack) {
  auto store = load();
  ASSERT_EQ(append_download_record(*store, "https://a/f", "/d/f", "f", 5), 1u);
  EXPECT_EQ(read(path("downloads.json")),
            R"({"next_id":1,"items":[{"id":1,"url":"https://a/f","fileName":"f","path":"/d/f","startedAt":5,)"
            R"("finishedAt":null,"state":"running","received":null,"total":null,"speed":null,"failure":null}]})");
  set_download_state(*store, 1, DownloadState::Cancelled, 9);
  set_download_state(*store, 1, DownloadState::Running, 10);  // final: stays
  EXPECT_EQ(store_downloads_snapshot(*store)[0].state, DownloadState::Cancelled);
  EXPECT_EQ(store_downloads_snapshot(*store)[0].finished_at, 9u);
  for (int i = 0; i < 500; ++i) append_download_record(*store, "u", "p", "p", 1);
  const auto all = store_downloads_snapshot(*store);
  EXPECT_EQ(all.size(), 500u);
  EXPECT_EQ(all.front().id, 2u);
  EXPECT_EQ(all.back().id, 501u);
}

TEST_F(DownloadsFileTest, AnUnusableFileLoadsEmptyAndIsKeptAside) {
  const std::string bad = R"({"next_id":4,"items":[{"id":1,"url":"u","fileName":"f","path":"p","startedAt":1,"state":"Done"}]})";
  put(path("downloads.json"), bad);
  auto store = load();
  EXPECT_TRUE(store_downloads_snapshot(*store).empty());
  ASSERT_EQ(append_download_record(*store, "u", "p", "p", 1), 1u);
  bool kept = false;
  for (const auto& e : sfs::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with("downloads.json.corrupt-")) kept = read(e.path()) == bad;
  }
  EXPECT_TRUE(kept);

  // Missing optional keys load as null and are written back.
  put(path("downloads.json"), R"({"next_id":7,"items":[{"id":7,"url":"u","fileName":"f","path":"p","startedAt":1,"state":"done","extra":1}]})");
  auto again = load();
  ASSERT_EQ(store_downloads_snapshot(*again).size(), 1u);
  EXPECT_EQ(append_download_record(*again, "v", "q", "q", 2), 8u);
}

}  // namespace
}  // namespace parvello
