// `pick_download_dir`: the folder dialog that chooses where downloads go.
#pragma once

#include <string_view>

#include "src/lib/dispatcher.h"

namespace parvello {

inline constexpr std::string_view kFolderPickerNoAnswer = "the folder picker closed without an answer";

void add_download_dir_commands(CommandHandlers& handlers);

}  // namespace parvello
