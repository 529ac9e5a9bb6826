#include "src/tab_model/tab_address.h"

#include "src/tab_model/address.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

void send_tab_to(TabRecord& tab, const TabTarget& target, AddressSource source) {
  if (target.kind != TabTarget::Kind::Web || source == AddressSource::Document) return keep_tab_at(tab, target);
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

bool tab_navigation_downloaded(TabRecord& tab, const std::string& document) {
  if (tab.target.kind != TabTarget::Kind::Web) return true;
  const bool asked = tab.awaited.has_value() || !document.empty();
  if (!document.empty()) {
    tab_document_committed(tab, document);
  } else {
    // Nothing ever showed in the tab: a blank page, under a title that no
    // longer names the file.
    tab_document_committed(tab, std::string(kBlankPage));
    tab.title = tab.url;
  }
  return asked;
}

std::string shown_address(const TabRecord& tab) {
  return tab.awaited && tab.awaited->source == AddressSource::Page ? std::string() : tab.url;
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
