// The bookmark commands that ask for a file in a native dialog first. The
// dialog opens on the main thread; its callback hands the choice to a task,
// so no thread waits while the dialog is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

inline constexpr std::string_view kFileDialogNoAnswer = "the file dialog closed without an answer";

runtime::Task<void> pick_bookmarks_file_command(host::AppHost app, host::Invocation invocation);
runtime::Task<void> pick_bookmarks_export_path_command(host::AppHost app, host::Invocation invocation);

}  // namespace parvello
