// The bookmark commands that ask for a file in a native dialog first. The
// dialog opens on the main thread; the task waits for its answer on the
// pool for blocking work.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello {

inline constexpr std::string_view kFileDialogNoAnswer = "the file dialog closed without an answer";

// The chosen path, none when the user cancelled, or the failure's text.
runtime::Task<std::expected<std::optional<std::filesystem::path>, std::string>> show_file_dialog(
    host::AppHost app, host::DialogOptions options);

runtime::Task<void> pick_bookmarks_file_command(host::AppHost app, host::Invocation invocation);
runtime::Task<void> pick_bookmarks_export_path_command(host::AppHost app, host::Invocation invocation);

}  // namespace parvello
