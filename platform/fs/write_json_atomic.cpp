#include "platform/fs/write_json_atomic.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/fs/fs.h"
#include "platform/fs/held_folder.h"
#include "platform/fs/unusable_file.h"

namespace parvello::fs {

namespace detail {

// One per temporary file in use: every target whose temporary file this is
// is written under the same lock (two targets can share one, e.g. "a.json"
// and "a.txt"). Lives as long as a ticket for it does.
struct FileSlot {
  std::atomic<std::uint64_t> next_generation{0};
  std::mutex write_mutex;
  std::map<std::filesystem::path, std::uint64_t> last_written;  // by target
};

}  // namespace detail

namespace {

std::filesystem::path normalized(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return (absolute.empty() ? path : absolute).lexically_normal();
}

// Slots by normalized temporary path. Entries die with their last ticket;
// once no ticket for a file exists, no older write can still arrive, so a
// fresh slot starts a fresh order safely.
class SlotRegistry {
 public:
  std::shared_ptr<detail::FileSlot> slot_for(const std::filesystem::path& temp) {
    std::lock_guard lock(mutex_);
    std::weak_ptr<detail::FileSlot>& entry = slots_[temp.native()];
    std::shared_ptr<detail::FileSlot> slot = entry.lock();
    if (!slot) {
      slot = std::make_shared<detail::FileSlot>();
      entry = slot;
      prune_if_grown();
    }
    return slot;
  }

 private:
  void prune_if_grown() {
    if (slots_.size() < prune_at_) return;
    std::erase_if(slots_, [](const auto& entry) { return entry.second.expired(); });
    prune_at_ = 2 * slots_.size() + 64;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<detail::FileSlot>> slots_;
  std::size_t prune_at_ = 64;
};

SlotRegistry& registry() {
  static SlotRegistry instance;
  return instance;
}

void remove_file_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

}  // namespace

struct WriteAccess {
  static WriteResult write(WriteTicket& ticket, std::string_view bytes, UnusableFile* kept) {
    if (!ticket.slot_) {
      return std::unexpected(WriteError{WriteError::Step::Ticket,
                                        std::make_error_code(std::errc::invalid_argument)});
    }
    const std::shared_ptr<detail::FileSlot> slot = std::move(ticket.slot_);
    const std::filesystem::path target = std::move(ticket.path_);
    const std::uint64_t generation = ticket.generation_;
    ticket.path_.clear();

    std::lock_guard lock(slot->write_mutex);
    std::uint64_t& last_written = slot->last_written[target];
    if (generation < last_written) return WriteOutcome::SkippedStale;

    // Also the check that the target's folder is still the one this process
    // holds (held_folder.h): a data folder moved away is never made again.
    if (const std::filesystem::path parent = target.parent_path(); !parent.empty()) {
      if (auto made = make_folders(parent); !made) {
        return std::unexpected(WriteError{WriteError::Step::CreateDirectories, made.error()});
      }
    }
    // Under the file's write lock, so no other write replaces the unusable
    // file between its copy and this rename.
    if (kept) {
      if (auto copied = kept->keep_before_overwrite(); !copied) {
        return std::unexpected(WriteError{WriteError::Step::KeepUnusableCopy, copied.error()});
      }
    }
    const std::filesystem::path temp = json_temp_path(target);
    if (auto written = write_file_synced(temp, bytes); !written) {
      remove_file_quietly(temp);
      return std::unexpected(WriteError{WriteError::Step::WriteTemporary, written.error()});
    }
    std::error_code error;
    std::filesystem::rename(temp, target, error);
    if (error) {
      remove_file_quietly(temp);
      return std::unexpected(WriteError{WriteError::Step::Rename, error});
    }
    // The rename itself reaches the disk with the folder. A failure here
    // leaves the new file in place and readable, so the write stands.
    (void)sync_directory(target.parent_path());
    // Only a write that reached the file orders later ones: after a failure
    // the file still holds older data, which an older ticket may improve on.
    last_written = generation;
    return WriteOutcome::Written;
  }
};

WriteTicket::WriteTicket() noexcept = default;
WriteTicket::WriteTicket(WriteTicket&& other) noexcept
    : slot_(std::move(other.slot_)),
      path_(std::move(other.path_)),
      generation_(std::exchange(other.generation_, 0)) {
  other.path_.clear();
}
WriteTicket& WriteTicket::operator=(WriteTicket&& other) noexcept {
  if (this == &other) return *this;
  slot_ = std::move(other.slot_);
  path_ = std::move(other.path_);
  other.path_.clear();
  generation_ = std::exchange(other.generation_, 0);
  return *this;
}
WriteTicket::~WriteTicket() = default;

WriteTicket take_write_ticket(const std::filesystem::path& path) {
  WriteTicket ticket;
  // Fixed now, so a later change of the working directory cannot move it.
  ticket.path_ = normalized(path);
  ticket.slot_ = registry().slot_for(json_temp_path(ticket.path_));
  ticket.generation_ = ticket.slot_->next_generation.fetch_add(1) + 1;
  return ticket;
}

WriteResult write_json_atomic(WriteTicket&& ticket, std::string_view bytes) {
  WriteTicket owned = std::move(ticket);
  return WriteAccess::write(owned, bytes, nullptr);
}

WriteResult write_json_atomic(WriteTicket&& ticket, std::string_view bytes, UnusableFile& kept) {
  WriteTicket owned = std::move(ticket);
  return WriteAccess::write(owned, bytes, &kept);
}

std::filesystem::path json_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("json.tmp");
  return temp;
}

std::string WriteError::message() const {
  const char* what = "";
  switch (step) {
    case Step::Ticket:
      what = "no write ticket";
      break;
    case Step::CreateDirectories:
      what = "could not create the folder";
      break;
    case Step::WriteTemporary:
      what = "could not write the temporary file";
      break;
    case Step::Rename:
      what = "could not replace the file";
      break;
    case Step::KeepUnusableCopy:
      what = "could not keep a copy of the unusable file";
      break;
  }
  return std::string(what) + ": " + code.message();
}

}  // namespace parvello::fs
