/*
 * Lists and prunes the download records, and takes the partial folders of pruned records off the
 * disk. The records leave the list inside change_downloads, which also collects their folders; the
 * folders are removed after that call has succeeded. When it fails, no folder is touched and the
 * error is the answer.
 */
#include "src/store/download_list_commands.h"

#include <algorithm>

#include "src/store/downloads.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello::store_command {

Answered<std::vector<Download>> get_downloads(Store& store, StoreEvents&) { return store_downloads_snapshot(store); }

namespace {

// Once the list without them is saved: the partial folders that downloads
// which did not finish leave behind.
void remove_leftovers(const std::vector<PartialFolder>& leftovers) {
  for (const auto& folder : leftovers) (void)remove_partial_folder(folder);
}

}  // namespace

Answered<bool> remove_download(Store& store, StoreEvents&, std::uint64_t id) {
  std::vector<PartialFolder> leftovers;
  auto removed = store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    const auto before = file.items.size();
    leftovers = drop_download_records(file, [&](const Download& d) { return d.id == id; });
    // An unknown id, or a record that had to stay, leaves the size as it was: nothing is saved and
    // the answer is false.
    edit.save = file.items.size() < before;
    return edit.save;
  });
  if (removed) remove_leftovers(leftovers);
  return answer_of(std::move(removed));
}

Answered<void> clear_downloads(Store& store, StoreEvents& events) {
  std::vector<PartialFolder> leftovers;
  auto cleared = store.change_downloads([&](DownloadsFile& file, StoreEdit& edit) {
    // A download under way stays listed (drop_download_records).
    leftovers = drop_download_records(file, [](const Download&) { return true; });
    edit.save = true;
  });
  if (auto answer = answer_of(std::move(cleared)); !answer) return std::unexpected(std::move(answer.error()));
  remove_leftovers(leftovers);
  // Sent even when no record was dropped, but not after a failed change, which returned above.
  events.emit(kDownloadsChanged);
  return {};
}

}  // namespace parvello::store_command
