// Recently closed tabs.
#include "src/store/closed_tabs.h"

#include "platform/clock/clock.h"
#include "src/store/store.h"

namespace parvello {

bool record_closed_tab(Store& store, ClosedTab tab) {
  tab.closed_at = clock::now_unix_ms();
  return store.change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit& edit) {
    list.push_back(std::move(tab));
    if (list.size() > kClosedTabsCap)
      list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kClosedTabsCap));
    edit.save = true;
  }).has_value();
}

std::optional<ClosedTab> take_last_closed_tab(Store& store) {
  std::optional<ClosedTab> last;
  (void)store.change_closed_tabs([&](std::vector<ClosedTab>& list, StoreEdit& edit) {
    edit.save = true;
    if (!list.empty()) {
      last = std::move(list.back());
      list.pop_back();
    }
  });
  return last;
}

bool save_closed_tabs(Store& store) {
  return store.change_closed_tabs([](std::vector<ClosedTab>&, StoreEdit& edit) { edit.save = true; }).has_value();
}

std::vector<ClosedTab> closed_tabs_snapshot(Store& store) {
  return store.read_closed_tabs([](const std::vector<ClosedTab>& list) { return list; });
}

}  // namespace parvello
