/*
 * Two lists shared by the whole process carry the work: the pages now held, and the objects whose
 * deletion waits for them. A hold that ends takes its page off the first list, then goes through
 * the second and releases what no remaining hold needs.
 */
#include "platform/host/qt/dialog_scope.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace parvello::host::qt {

namespace {

// Main thread only, as every widget.
struct Holds {
  std::vector<QObject*> pages;  // one entry per hold
  std::vector<QPointer<QObject>> waiting;
  bool ended = false;
};

Holds& holds() {
  static Holds h;
  return h;
}

// Climbs from each held page through its parents, so a view or window counts as soon as a page
// lies anywhere below it.
bool holds_inside(const QObject* object) {
  for (const QObject* page : holds().pages) {
    for (const QObject* o = page; o; o = o->parent()) {
      if (o == object) return true;
    }
  }
  return false;
}

}  // namespace

PageHold::PageHold(QObject* page) : page_(page) { holds().pages.push_back(page_); }

PageHold::~PageHold() {
  auto& h = holds();
  // Takes off one entry only: a page held twice stays held until both holds have ended.
  if (auto it = std::find(h.pages.begin(), h.pages.end(), page_); it != h.pages.end()) h.pages.erase(it);
  if (h.ended) return;
  std::vector<QPointer<QObject>> free;
  std::erase_if(h.waiting, [&](const QPointer<QObject>& o) {
    if (!o) return true;
    if (holds_inside(o)) return false;
    free.push_back(o);
    return true;
  });
  for (const auto& o : free) {
    if (o) o->deleteLater();
  }
}

void delete_after_dialogs(QObject* object) {
  if (!object) return;
  if (holds().ended || !holds_inside(object)) {
    object->deleteLater();
    return;
  }
  holds().waiting.emplace_back(object);
}

void delete_waiting_now() {
  auto& h = holds();
  h.ended = true;
  auto waiting = std::move(h.waiting);
  h.waiting.clear();
  for (const auto& o : waiting) {
    if (o) o->deleteLater();
  }
}

}  // namespace parvello::host::qt
