#include "src/tab_model/tab_address.h"

#include "src/tab_model/address.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

void send_tab_to(TabRecord& tab, const TabTarget& target, AddressSource source) {
  if (target.kind != TabTarget::Kind::Web) return keep_tab_at(tab, target);
  if (source == AddressSource::Document) {
    keep_tab_at(tab, target);
    return load_kept_address(tab);
  }
  // What the tab kept until now, kept on while a page's address awaits its document.
  const std::optional<std::string> kept = kept_address(tab);
  tab.awaited = AwaitedAddress{source, kept};
  tab.target = target;
  tab.url = target_address_text(target);
}

void keep_tab_at(TabRecord& tab, const TabTarget& target) {
  tab.awaited.reset();
  tab.target = target;
  tab.url = target_address_text(target);
}

void load_kept_address(TabRecord& tab) {
  // A tab already sent somewhere (its webview built only now) keeps that
  // navigation's own mark.
  if (tab.target.kind != TabTarget::Kind::Web || tab.awaited) return;
  tab.awaited = AwaitedAddress{AddressSource::Document, kept_address(tab)};
}

AddressSource address_source_of(const TabRecord& tab) {
  return tab.awaited ? tab.awaited->source : AddressSource::Document;
}

void note_tab_address(TabRecord& tab, const std::string& address) {
  tab.url = address;
  tab.target.text = address;
}

void tab_document_committed(TabRecord& tab, const std::string& address) {
  note_tab_address(tab, address);
  tab.awaited.reset();
}

namespace {

// The address without its fragment: the document it names.
std::string_view document_of(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

void tab_document_moved(TabRecord& tab, const std::string& address) {
  // Only a part of the document the tab kept is reached within it; any
  // other address the engine names this way has no document on screen yet.
  const bool part_of_kept = tab.awaited && tab.awaited->kept && document_of(*tab.awaited->kept) == document_of(address);
  if (part_of_kept && tab.url == address) return tab_document_committed(tab, address);
  note_tab_address(tab, address);
}

namespace {

// The tab's navigation never committed: the tab is at the document its
// webview still shows, or, when it has shown none, at a blank page under a
// title that no longer names where the tab was sent.
void back_at_document(TabRecord& tab, const std::string& document) {
  if (!document.empty()) return tab_document_committed(tab, document);
  tab_document_committed(tab, std::string(kBlankPage));
  tab.title = tab.url;
}

}  // namespace

bool tab_navigation_downloaded(TabRecord& tab, const std::string& document) {
  if (tab.target.kind != TabTarget::Kind::Web) return true;
  // The user or a page sent the tab there, or the document on screen asked
  // for it; never a load of a kept address, whatever the engine names as on
  // screen meanwhile and however long its answer took.
  const bool asked = tab.awaited ? tab.awaited->source != AddressSource::Document : !document.empty();
  back_at_document(tab, document);
  return asked;
}

bool tab_navigation_abandoned(TabRecord& tab, const std::string& document) {
  if (tab.target.kind != TabTarget::Kind::Web || !tab.awaited) return false;
  if (document.empty() && tab.awaited->source == AddressSource::Document) return false;
  back_at_document(tab, document);
  // Whatever the tab shows now, it awaits nothing.
  return true;
}

std::string shown_address(const TabRecord& tab) {
  return tab.awaited && tab.awaited->source == AddressSource::Page ? std::string() : tab.url;
}

std::optional<PageOnScreen> page_on_screen(const TabRecord& tab) {
  if (tab.awaited) return std::nullopt;
  return PageOnScreen{tab.url, tab.title};
}

std::optional<std::string> kept_address(const TabRecord& tab) {
  if (tab.target.kind == TabTarget::Kind::Failed) return tab.target.text;
  if (tab.awaited && tab.awaited->source == AddressSource::Page) return tab.awaited->kept;
  if (tab.url.empty()) return std::nullopt;
  return tab.url;
}

std::optional<std::string> kept_address(const SessionTab& staged) {
  if (staged.source == AddressSource::Page) return std::nullopt;
  return staged.url.text();
}

}  // namespace parvello
