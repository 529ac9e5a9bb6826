#include "platform/facilities/page_scripts.h"

#include <string>

namespace parvello::facilities {

const std::string_view kLinkClickScript = R"JS((function () {
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath ? e.composedPath() : [];
    var a = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === 'A') { a = path[i]; break; }
    }
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    window.__parvelloInvoke('plugin:opener|open_url', { url: url.href });
  });
})();)JS";

const std::string_view kAlertConfirmScript = R"JS((function () {
  window.alert = function (message) {
    window.__parvelloInvoke('plugin:dialog|message', { message: message.toString() });
  };
  window.confirm = async function (message) {
    return await window.__parvelloInvoke('plugin:dialog|confirm', { message: message.toString() });
  };
})();)JS";

host::Plugin opener_plugin() {
  host::Plugin plugin;
  plugin.name = "opener";
  plugin.initialize = [](host::AppHost&) -> host::Result<> { return {}; };
  plugin.chrome_init_scripts.emplace_back(kLinkClickScript);
  return plugin;
}

host::Plugin clipboard_plugin() {
  host::Plugin plugin;
  plugin.name = "clipboard-manager";
  plugin.initialize = [](host::AppHost&) -> host::Result<> { return {}; };
  return plugin;
}

host::Plugin dialog_plugin() {
  host::Plugin plugin;
  plugin.name = "dialog";
  plugin.initialize = [](host::AppHost&) -> host::Result<> { return {}; };
  plugin.chrome_init_scripts.emplace_back(kAlertConfirmScript);
  return plugin;
}

}  // namespace parvello::facilities
