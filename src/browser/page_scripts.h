// The scripts injected into content pages, embedded at build time from
// src/browser/scripts/.
#pragma once

#include <string>
#include <string_view>

namespace parvello {

// The content script with its three insertion points filled: the shortcut
// token, the shortcut scheme and the autofill flag.
std::string content_script(std::string_view token, bool autofill_enabled);

// The content script as it is embedded, placeholders and all.
std::string_view content_script_template();

// The script of private windows that answers every colour-scheme query dark.
std::string_view dark_scheme_shim();

// The find engine script with every "__TOKEN__" replaced by the quoted find
// token, so its TOKEN variable names the page global it installs under.
std::string find_engine_script(std::string_view script_template);
// The embedded find engine, ready to inject.
std::string find_engine_script();

// The browser's key table (ui/src/chrome/key_table.json, the rows the
// content script and the chrome read) as its JSON text, for the desktop
// backend's keys at the level of the window.
std::string_view key_table();

}  // namespace parvello
