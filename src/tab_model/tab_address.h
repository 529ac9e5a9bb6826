// What a tab names as its address, decided here alone. A tab has three
// readings of one address:
// - `TabRecord::url`, the address it is at or is loading: what the browser
//   acts on (a duplicate, a move, the page menu, a release);
// - `shown_address`, what the interface shows (the address field, the tab
//   search);
// - `kept_address`, what outlives the tab (the session file, the recently
//   closed list).
// They differ only while a page's address the tab was sent to awaits its
// document (`TabRecord::awaited`): the interface shows nothing and the tab
// keeps what it kept before until that document commits. A navigation that
// ends without a commit (a download, another navigation in its place, a
// stop, a refusal) takes the tab back to the document still on screen, or
// to a blank page when there is none; and a load the browser started by
// itself, of an address the tab kept, never downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/tab_model/tab_target.h"

namespace parvello {

struct SessionTab;
struct TabRecord;

// Where a web address a tab is sent to came from.
enum class AddressSource : std::uint8_t {
  // An address the tab kept: restored from the session, reopened from the
  // closed list, a duplicate's, a moved or woken tab's. Its load is the
  // browser's own doing, which never downloads anything: it shows and is
  // kept at once, and awaits its document only to carry that mark through
  // the load and its redirects until a document commits.
  Document,
  // The browser's own choice, as the user asked: typed, a row of the
  // address field, a bookmark, a visit, Home, a download's page. It shows
  // and is kept at once.
  Browser,
  // A page's: a link or a popup it opened in a new tab or window. It shows
  // and is kept only once its document commits.
  Page,
};

// A web address the tab was sent to (by the browser's choice, a page's, or a
// kept one the browser loads by itself) whose document has not committed yet.
struct AwaitedAddress {
  AddressSource source = AddressSource::Browser;
  // A page's address: what the tab keeps meanwhile, the address it kept
  // before; none when it kept none (a tab opened for this load).
  std::optional<std::string> kept;
  bool operator==(const AwaitedAddress&) const = default;
};

// The tab is sent to `target`. A web address awaits its document; any other
// kind of target (an internal page, a failed load) is what the tab shows and
// keeps from now on (`keep_tab_at`). A kept address (`Document`) shows and is
// kept at once too, and its load is marked as the browser's own.
void send_tab_to(TabRecord& tab, const TabTarget& target, AddressSource source);
void keep_tab_at(TabRecord& tab, const TabTarget& target);
// The browser loads the web address the tab is at and keeps by itself (a new
// webview for a restored, reopened, duplicated, moved or woken tab): until a
// document commits, the load's answer never becomes a download. A tab
// already awaiting an address it was sent to keeps that mark.
void load_kept_address(TabRecord& tab);
// The source a copy of the tab's address has (a duplicate): a document's
// while it awaits none, else the awaited one's.
AddressSource address_source_of(const TabRecord& tab);

// The address the engine names for the tab's document or its load (a start,
// a move within the document, the document on screen at a load's end).
void note_tab_address(TabRecord& tab, const std::string& address);
// A document committed at `address`: the tab shows and keeps it.
void tab_document_committed(TabRecord& tab, const std::string& address);
// The document on screen moved within itself to `address` (a fragment,
// history.pushState or replaceState). When that is the address the tab
// awaits, and a part of the document the tab kept (the same address but for
// its fragment), this was its navigation, which commits no other document:
// the tab is at its document and awaits nothing more.
void tab_document_moved(TabRecord& tab, const std::string& address);
// The answer to the tab's navigation became a download, which never
// commits: the tab is at the document its webview still shows (`document`),
// or, when the webview has shown none, at a blank page. Answers whether the
// download may start: it may when the user or a page sent the tab to that
// address, or the page on screen asked for it; a load the browser started by
// itself of an address the tab kept (`load_kept_address`), and any load of a
// webview that shows nothing the tab was not sent to, never downloads.
bool tab_navigation_downloaded(TabRecord& tab, const std::string& document);
// The navigation the tab awaits a document from is no longer the one under
// way, without a commit: another navigation took its place (a history step,
// a reload, the page's own), or it ended with no document (stopped, refused,
// its redirect handed over). Its address no longer shows: the tab is at the
// document its webview shows (`document`), or, when the webview has shown
// none, at a blank page. A kept address the browser loads by itself stays
// while nothing else was ever on screen. Answers whether the tab changed.
bool tab_navigation_abandoned(TabRecord& tab, const std::string& document);

// What the interface shows as the tab's address: empty while a page's
// address awaits its document.
std::string shown_address(const TabRecord& tab);

// The document on screen, as a bookmark of the tab's page names it: the
// address it committed at, with its own title.
struct PageOnScreen {
  std::string url;
  std::string title;
  bool operator==(const PageOnScreen&) const = default;
};
// None while the tab awaits a document: the address it shows then (typed,
// and still loading or held by the page's leave-page question) has no
// document yet, and the title is still the one of the page it would replace.
std::optional<PageOnScreen> page_on_screen(const TabRecord& tab);
// What the session file and the recently closed list keep: the address that
// failed for a failed load; none for a tab that has shown nothing.
std::optional<std::string> kept_address(const TabRecord& tab);
// The same for a tab waiting for its new window: none for a page's address,
// which has shown nothing yet.
std::optional<std::string> kept_address(const SessionTab& staged);

}  // namespace parvello
