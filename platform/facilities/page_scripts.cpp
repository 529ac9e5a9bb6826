/*
 * Holds the two page scripts and builds the three plugins, each made by one helper from a name and
 * a list of scripts. The scripts reach native commands through window.__parvelloBridge, looked up
 * at the time of each call, so they can be installed before it exists.
 */
#include "platform/facilities/page_scripts.h"

#include <string>
#include <vector>

namespace parvello::facilities {

// Listening on window in the bubbling phase lets the page's own handlers run first, and a click
// they cancelled is left alone. The composed path finds a link around the clicked element, even
// inside an open shadow tree.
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
    var bridge = window.__parvelloBridge;
    if (bridge) bridge.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();)JS";

// With no bridge, `alert` drops the rejection while `confirm` passes it to its caller, who must
// await the answer.
const std::string_view kAlertConfirmScript = R"JS((function () {
  function invoke(command, args) {
    var bridge = window.__parvelloBridge;
    return bridge ? bridge.invoke(command, args) : Promise.reject('the page bridge is not ready');
  }
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: message.toString() }).catch(function () {});
  };
  window.confirm = async function (message) {
    return await invoke('plugin:dialog|confirm', { message: message.toString() });
  };
})();)JS";

namespace {

// These facilities do their work through the framework; what they carry
// into the application is their name and their chrome scripts.
host::Plugin script_plugin(std::string name, std::vector<std::string_view> scripts) {
  host::Plugin plugin;
  plugin.name = std::move(name);
  for (auto script : scripts) plugin.chrome_init_scripts.emplace_back(script);
  return plugin;
}

}  // namespace

host::Plugin opener_plugin() { return script_plugin("opener", {kLinkClickScript}); }

host::Plugin clipboard_plugin() { return script_plugin("clipboard-manager", {}); }

host::Plugin dialog_plugin() { return script_plugin("dialog", {kAlertConfirmScript}); }

}  // namespace parvello::facilities
