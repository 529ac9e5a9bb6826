// The Store in the shell: where it is kept in the managed state, how its
// commands reach the dispatcher and how its events reach the windows.
#pragma once

#include <memory>
#include <string_view>

#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"
#include "src/store/store.h"

namespace parvello {

// The Store is neither copied nor moved, so the managed state keeps a shared
// pointer to it; every lookup goes through these two.
bool manage_store(const host::AppHost& app, std::unique_ptr<Store> store);
std::shared_ptr<Store> managed_store(const host::AppHost& app);
host::Result<std::shared_ptr<Store>> managed_store(const host::AppHost& app, std::string_view command);

// Sends settings-changed to every window, from any thread: the settings are
// read on the main thread as it goes out, so a view read before another
// setter's change never reaches the windows after that setter's own (the
// setters run on workers).
void announce_settings(const host::AppHost& app);

// Registers every command on the Store's data: settings, history,
// bookmarks and their files, downloads and the download folder. The
// registration sits in the shell, since the Store's events reach page code
// (`HostStoreEvents`) that the store folder must not include.
void add_store_commands(CommandHandlers& handlers);

}  // namespace parvello
