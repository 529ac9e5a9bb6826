// What windows and page content both take from the application: the
// managed Store and a handle that does not keep the application alive.
#pragma once

#include <memory>
#include <optional>

#include "platform/host/app_host.h"
#include "src/store/store.h"

namespace parvello {

// The managed Store, if setup placed one.
std::shared_ptr<Store> managed_store_of(const host::AppHost& app);

// A handle that does not keep the application alive, for handlers that the
// framework itself stores.
class WeakApp {
 public:
  explicit WeakApp(const host::AppHost& app) : core_(app.core()) {}
  std::optional<host::AppHost> lock() const;

 private:
  std::weak_ptr<host::HostCore> core_;
};

}  // namespace parvello
