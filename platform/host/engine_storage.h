#pragma once
// Where a web engine keeps a profile's storage. The engine writes there by
// path for the whole run, past every check the browser's own saves go
// through, so before it is given the folder:
// - the folder is reached from the data folder this process holds one folder
//   at a time, following no link: a link or a file where a folder belongs is
//   set aside (renamed beside itself, never deleted) and a real folder made,
//   so no folder of another data folder, or anywhere else, becomes this
//   one's;
// - every link, and every file with more than one name, anywhere in the
//   folder is set aside the same way, so the engine makes a fresh file of its
//   own and never writes through one into a file that is not its own;
// - the path handed out names the folder through a descriptor this process
//   keeps open for the whole run: moved while the browser runs, the data
//   folder takes the engine's files along, and nothing is made again at its
//   old name.
// What is planted while the engine runs is out of reach: it opens its files
// by itself, when it likes.

#include <filesystem>

namespace parvello::host {

std::filesystem::path engine_storage_path(const std::filesystem::path& folder);

}  // namespace parvello::host
