/*
 * The probe is injected inside the task body, with no await and no result reported.
 */
#include "src/browser/cosmetic_page_load.h"

#include "src/velmoray/cosmetic.h"

namespace parvello {

runtime::Task<void> probe_after_page_load(host::AppHost app, host::HostWebview webview) {
  velmoray::inject_cosmetic_probe(app, webview);
  co_return;
}

}  // namespace parvello
