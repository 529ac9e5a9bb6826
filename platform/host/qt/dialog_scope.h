#pragma once
// A page's dialog (an alert, a sign-in, a file to upload, the leave-page
// question) runs an event loop of its own while the engine waits for its
// answer inside the page's call. Whatever that loop runs must not delete a
// view or a window under it: one that goes while a dialog is open is
// deleted once the last open dialog has returned.

#include <QObject>

namespace parvello::host::qt {

// Held for as long as a page's dialog runs its loop.
class DialogScope {
 public:
  DialogScope();
  ~DialogScope();
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;
};

// Deletes `object` from the event loop (`deleteLater`), at once when no
// page's dialog is open, else once the last one has returned.
void delete_after_dialogs(QObject* object);

}  // namespace parvello::host::qt
