// Reads one entry of the desktop credential store, the Secret Service on the
// session bus that DBUS_SESSION_BUS_ADDRESS names, as the browser reads it:
//
//   e2e_credential SERVICE NAME
//
// prints the entry's text as a JSON string, or null when there is no such
// entry, and exits 0; exits 1 with the store's description of the failure
// when the store cannot be read (no Secret Service on that bus yet, for
// example). A test tool: what it prints may be a secret.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/credstore/credstore.h"
#include "platform/credstore/secret_service_store.h"
#include "platform/json/json.h"

int main(int argc, char** argv) {
  using namespace parvello;
  if (argc != 3) {
    std::fprintf(stderr, "usage: e2e_credential SERVICE NAME\n");
    return 2;
  }
  // The browser's application identifier: its entries carry that schema.
  auto store = std::make_shared<credstore::SecretServiceStore>("com.tabrinhold.parvello");
  auto entry = credstore::Entry::open(store, argv[1], argv[2]);
  if (!entry) {
    std::fprintf(stderr, "e2e_credential: %s\n", entry.error().description().c_str());
    return 1;
  }
  auto text = entry->read();
  if (!text) {
    std::fprintf(stderr, "e2e_credential: %s\n", text.error().description().c_str());
    return 1;
  }
  const std::string out = *text ? json::write(json::Value(**text)) : "null";
  std::printf("%s\n", out.c_str());
  return 0;
}
