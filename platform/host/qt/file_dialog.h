#pragma once
// The host interface's file and folder dialogs on Qt.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/types.h"

namespace parvello::host::qt {

using DialogDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// Opens the dialog; `done` runs once with the chosen paths or none, unless
// it has been emptied meanwhile (the application went first).
void open_file_dialog(QWidget* parent, const DialogOptions& options, std::shared_ptr<DialogDone> done);

}  // namespace parvello::host::qt
