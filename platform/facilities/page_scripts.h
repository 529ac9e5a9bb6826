// The opener, clipboard and dialog facilities. Their work is done through
// the framework (`AppHost::open_url`, the clipboard and dialog calls); what
// they add here are the two page scripts, which go into chrome webviews
// only: in a web page they would swallow Ctrl-, Shift- and "_blank"-clicks
// and make `confirm` always truthy, since their commands are refused there.
#pragma once

#include <string_view>

#include "platform/host/app_host.h"

namespace parvello::facilities {

// Hands Ctrl-, Shift- and "_blank"-clicks on http, https, mailto and tel
// links to the opener instead of the page.
extern const std::string_view kLinkClickScript;
// `alert` shows a native message box without waiting; `confirm` resolves to
// the user's answer.
extern const std::string_view kAlertConfirmScript;

host::Plugin opener_plugin();
host::Plugin clipboard_plugin();
host::Plugin dialog_plugin();

}  // namespace parvello::facilities
