// The bookmark commands that ask for a file in a native dialog first. The
// dialog opens on the main thread; its callback hands the choice to a task,
// so no thread waits while the dialog is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

inline constexpr std::string_view kFileDialogNoAnswer = "the file dialog closed without an answer";

// Each answers through `answer` once the dialog is done: null when it was
// cancelled, else the count of bookmarks read or written, or the failure.
void pick_bookmarks_file_command(host::AppHost app, const host::Invocation& invocation,
                                 LaterAnswer<std::optional<std::uint64_t>> answer);
void pick_bookmarks_export_path_command(host::AppHost app, const host::Invocation& invocation,
                                 LaterAnswer<std::optional<std::uint64_t>> answer);

}  // namespace parvello
