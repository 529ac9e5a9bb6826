// Importing a 10,000-bookmark Chromium file into 5,000 bookmarks (parse,
// merge and the save of bookmarks.json), and the Store's side of one
// download progress pass: 4 tracked records of 500 updated and
// downloads.json written.
#include <benchmark/benchmark.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/bookmark_import.h"
#include "src/store/bookmarks.h"
#include "src/store/downloads.h"
#include "src/store/store.h"

namespace parvello {
namespace {

// Chromium's layout: 50 folders of 200 bookmarks under the bookmarks bar.
std::string chromium_file(int count) {
  // Builds the text by hand with count / 200 folders, so a count that is not a multiple of 200 is
  // rounded down: 10,000 gives 50 folders, 450 would give 2.
  std::string s = R"({"roots":{"bookmark_bar":{"name":"Bookmarks bar","children":[)";
  for (int f = 0; f < count / 200; ++f) {
    if (f) s += ',';
    s += R"({"name":"Folder )" + std::to_string(f) + R"(","type":"folder","children":[)";
    for (int i = 0; i < 200; ++i) {
      if (i) s += ',';
      s += R"({"date_added":"13300000000000000","name":"Page )" + std::to_string(i) +
           R"(","type":"url","url":"https://import.example/)" + std::to_string(f) + "/" + std::to_string(i) + "\"}";
    }
    s += "]}";
  }
  // Closes the children array, then the bookmark_bar, roots and outermost objects opened by the
  // first literal.
  return s + "]}}}";
}

void BM_ImportChromiumFileIntoFiveThousand(benchmark::State& state) {
  const std::string text = chromium_file(10'000);
  for (auto _ : state) {
    // Building and loading the 5,000 bookmarks is kept out of the measurement. It is repeated for
    // each iteration because the import changes the store, and a second import into it would no
    // longer start from 5,000.
    state.PauseTiming();
    fs::testing::TestDir dir;
    BookmarksFile existing;
    for (int i = 0; i < 5000; ++i) {
      // The host differs from that of the imported pages, so no imported address equals an
      // existing one.
      existing.items.push_back(Bookmark{static_cast<std::uint64_t>(i + 1), StoredAddress::kept("https://have.example/" + std::to_string(i)),
                                        "Have " + std::to_string(i), 1, std::nullopt, static_cast<std::uint64_t>(i)});
    }
    // Matches the highest id given above (i + 1 for i = 4999), as next_id holds the last id handed
    // out.
    existing.next_id = 5000;
    (void)fs::write_file_bytes(dir / "bookmarks.json", serialize_bookmarks_file(existing));
    auto store = load_store(dir.path());
    state.ResumeTiming();
    auto entries = parse_import_document(text);
    auto added = import_bookmark_entries(*store, *entries, 1);
    benchmark::DoNotOptimize(added);
  }
}
BENCHMARK(BM_ImportChromiumFileIntoFiveThousand)->Unit(benchmark::kMillisecond);

void BM_ProgressPassStoreSide(benchmark::State& state) {
  fs::testing::TestDir dir;
  auto store = load_store(dir.path());
  // The records are added once, outside the timed loop, as a pass only updates them in place.
  for (int i = 0; i < 500; ++i) {
    (void)append_download_record(*store, "https://files.example/" + std::to_string(i), "/home/u/Downloads/f" + std::to_string(i),
                                 "f" + std::to_string(i), 1);
  }
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bytes += 1000;
    (void)store->change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
      // Relies on at least 4 records: the subtraction is unsigned, so with 3 it would wrap to a
      // huge index and the loop would update nothing.
      for (std::size_t k = file.items.size() - 4; k < file.items.size(); ++k) {
        file.items[k].received = bytes;
        file.items[k].total = 10'000'000;
        file.items[k].speed = 4000;
      }
      edit.save = true;
    });
  }
}
BENCHMARK(BM_ProgressPassStoreSide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parvello
BENCHMARK_MAIN();
