// The folder a download is written into while it runs. The browser makes it
// beside the download's destination, for this user alone and only where
// nothing is ("<file name>.parvello-part-<12 hex>", the hex random), and the
// engine writes the download inside it under the destination's name. A
// finished file is moved out to its destination without replacing anything
// there (download_finish.h); Cancel, Remove and Clear list remove that
// folder, and only while it is still the one made for the download (its
// device, inode and birth time). Of what lies in it, only the file the
// engine wrote goes, known by its own identity, seen while the download
// ran: anything put there beside it or in its place stays, and the folder
// with it. Nothing at the destination itself is ever removed, and an entry
// in downloads.json can name nothing to remove but a partial folder and the
// file written in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/own_folder.h"

namespace parvello {

inline constexpr std::size_t kPartialTagBytes = 6;

struct PartialFolder {
  std::filesystem::path path;
  fs::FileIdentity identity;
  // The file the engine writes in it, once seen there: the one file that
  // goes with the folder.
  std::optional<fs::FileIdentity> written;
  friend bool operator==(const PartialFolder&, const PartialFolder&) = default;
};

// The partial folder's name for a download saved as `file_name`: the name
// (cut to fit the file system's 255 bytes), the mark and the tag in hex.
std::string partial_folder_name(std::string_view file_name, std::span<const std::uint8_t, kPartialTagBytes> tag);

// Whether `name` is a partial folder's name.
bool is_partial_folder_name(std::string_view name);

// Makes the partial folder of a download to `destination`, and the
// destination's folder first when it is missing; none when the destination
// has no file name or the folder cannot be made.
std::optional<PartialFolder> make_partial_folder(const std::filesystem::path& destination,
                                                 std::span<const std::uint8_t, kPartialTagBytes> tag);

// The partial folder a downloads.json entry names beside the record's path:
// none unless the name is a partial folder's name.
std::optional<PartialFolder> partial_folder_at(const std::filesystem::path& record_path, std::string_view name,
                                               const fs::FileIdentity& identity,
                                               const std::optional<fs::FileIdentity>& written = std::nullopt);

// Where the engine writes a download to `destination`: in its folder,
// under the destination's name.
std::filesystem::path engine_destination(const PartialFolder& folder, const std::filesystem::path& destination);

// The file the engine writes while the download runs ("<name>.download"
// in the folder), which it renames to `engine_destination` once complete.
std::filesystem::path engine_writing_path(const PartialFolder& folder, const std::filesystem::path& destination);

// The identity of the file the engine is writing for the download, when it
// is there: the file the folder's removal may take.
std::optional<fs::FileIdentity> see_written_file(const PartialFolder& folder,
                                                 const std::filesystem::path& destination);

// Removes the file the engine wrote in the folder, then the folder once it
// is empty, while it is still the one made for the download; anything else
// there stays, and the folder with it (a line says so). True when it went.
bool remove_partial_folder(const PartialFolder& folder);

}  // namespace parvello
