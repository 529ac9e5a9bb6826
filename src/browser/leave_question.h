// A tab's page asked whether it may go, as leaving it for another address
// asks it: its leave-page question (a `beforeunload` handler that asks) may
// keep the user on it. Asking never lets the page go: the browser decides
// first (a window asks every page before any goes), then lets it go.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// How long a page may take to say whether it would ask: one that has not
// said by then is taken as hung and asks nothing, as the engine itself
// closes a page whose `beforeunload` handler does not answer.
inline constexpr std::chrono::seconds kLeaveProbeBound{3};

// True when the tab may close: its page has no question to ask (or shows a
// box of its own, which the close answers), the user chose Leave, it has no
// live page to ask (an internal page, a released tab), or the page went
// before it answered. `show` runs just before the question is put to the
// user, whose answer shows with its tab. No deadline on the answer: the
// user answers in their own time. Nothing of the page goes here.
runtime::Task<bool> page_lets_tab_close(host::AppHost app, std::string webview_label, std::function<void()> show);

// The page goes, now that the browser has decided: it is told it is
// unloaded before its webview closes (posted to the main thread ahead of
// the close that follows). Nothing when it has no live page.
void let_page_go(const host::AppHost& app, const std::string& webview_label);

// True when a live page may go with no one there to answer it (a tab
// released in the background): the user has not edited it since its
// document loaded, and it would not ask before it goes
// (`EngineWebview::ask_to_release`; nothing is shown either way). A page
// that does not say within kLeaveProbeBound stays. A tab without a live
// page has nothing to release: false.
runtime::Task<bool> page_lets_tab_go_unattended(host::AppHost app, std::string webview_label);

}  // namespace parvello
