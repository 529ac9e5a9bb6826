// `pick_download_dir`: the folder dialog that chooses where downloads go.
#pragma once

#include <string_view>

#include "src/dispatch/dispatcher.h"

namespace parvello {

inline constexpr std::string_view kFolderPickerNoAnswer = "the folder picker closed without an answer";

// Answers through `answer` once the dialog is done: the chosen (or, when
// cancelled, the current) folder, null when none is chosen, or the failure.
void pick_download_dir_command(host::AppHost app, const host::Invocation& invocation,
                               LaterAnswer<std::optional<std::string>> answer);

}  // namespace parvello
