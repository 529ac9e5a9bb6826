// Following every download of a content webview: the record made when it is
// requested (in the chosen download folder), its progress four times a
// second, pauses, failures with a reason, completion and cancellation, and
// the user's pause, resume and cancel.
//
// Threads: the hooks, the state handlers and the progress tick run on the
// main thread, the only one that touches the engine's download operations;
// `control_download` runs as a task and posts its engine calls there.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "contract/command_table.h"
#include "platform/host/app_host.h"
#include "platform/host/engine.h"
#include "src/store/downloads.h"

namespace parvello {

class Store;

inline constexpr std::chrono::milliseconds kDownloadTickInterval{250};

// The framework's download hook of one content webview (Requested and
// Finished), given the label of the window its page is in. Refuses a
// download only when its folder cannot be made (a file stands in its
// place): its record, where the window keeps records, ends failed then.
bool on_download_event(const host::AppHost& app, const std::string& window_label, host::DownloadEvent& event);

// Registers the DownloadStarting handler on a content webview; main thread.
// `window_label` answers the window its page is in when a download starts
// (a page can move to another window); the download stays that window's.
void attach_download_starting_handler(const host::AppHost& app, const host::HostWebview& webview,
                                      std::function<std::string()> window_label);

// One progress pass; main thread.
void download_progress_tick(const host::AppHost& app);

// Starts the background thread that posts a tick every 250 ms, once per
// process; it ends when the application's runtime stops.
void start_downloads_poller_thread(const host::AppHost& app);

// True when some download is tracked and its record is running or paused.
bool download_in_progress(const host::AppHost& app, Store& store);

// The interface's pause, resume and cancel.
runtime::Task<Answered<void>> control_download_command(host::AppHost app, const host::Invocation& invocation,
                                                       std::uint64_t id, std::string action);

}  // namespace parvello
