#pragma once
// A page's call that runs an event loop of its own (a box the engine waits
// for inside the page's call, a file chooser) must not have its page, view
// or window deleted under it; nor may a page that goes be deleted before it
// has been told it is unloaded. Each holds its page while it lasts, and a
// view or window closed meanwhile is deleted once nothing holds a page
// inside it. Deleting anything else waits for nothing: a box open in one
// tab keeps no other tab or window from going.

#include <QObject>

namespace parvello::host::qt {

class PageHold {
 public:
  explicit PageHold(QObject* page);
  ~PageHold();
  PageHold(const PageHold&) = delete;
  PageHold& operator=(const PageHold&) = delete;

 private:
  QObject* page_;
};

// Deletes `object` from the event loop (`deleteLater`), at once when no hold
// is on a page inside it (or on `object` itself), else once the last such
// hold has ended.
void delete_after_dialogs(QObject* object);
// At the program's end: everything still waiting is deleted from the loop
// now, and holds that end later delete nothing.
void delete_waiting_now();

}  // namespace parvello::host::qt
