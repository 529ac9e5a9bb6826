// Save page: the live document of the active tab, captured first, then
// written where the user chooses in the save dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contract/command_table.h"
#include "platform/host/app_host.h"

namespace parvello {

// The name the dialog suggests for a tab title.
std::string default_save_name(std::string_view title);
// Replaces the file whole: a temporary file beside it, renamed over it
// (through a link to the file it names, keeping an existing file's mode). A
// failure leaves the file as it was and no temporary file behind; the
// answer is then the system's error text.
host::Result<> replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                                     std::string_view unique);

runtime::Task<Answered<std::optional<std::string>>> save_page_command(host::AppHost app, const host::Invocation& inv);

}  // namespace parvello
