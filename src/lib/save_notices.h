// The windows told of the files of the data folder that cannot be saved.
#pragma once

#include "platform/host/app_host.h"
#include "src/permissions/site_store.h"
#include "src/store/store.h"

namespace parvello {

// Makes every write of the Store and of the site permissions tell every
// window whether its file can be saved: "store-unsaved" (the file's name and
// why) when it stops being saved or its reason changes, "store-saved" (the
// name) on the first save after that. A file that cannot be saved once no
// window is left is only logged (by the store that wrote it).
void watch_data_saves(const host::AppHost& app, Store& store, SiteStore& permissions);

}  // namespace parvello
