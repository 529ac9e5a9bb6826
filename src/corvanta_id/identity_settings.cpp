#include "src/corvanta_id/identity_settings.h"

#include "platform/credstore/secret_service_store.h"

#ifndef PARVELLO_IDENTITY_ORIGIN
#define PARVELLO_IDENTITY_ORIGIN "https://id.corvanta.com"
#endif
#ifndef PARVELLO_BACKEND_BASE_URL
#define PARVELLO_BACKEND_BASE_URL "https://backend.corvanta.com"
#endif
#ifndef PARVELLO_BACKEND_API_KEY
#define PARVELLO_BACKEND_API_KEY ""
#endif

namespace parvello::corvanta_id {

IdentityEndpoints default_identity_endpoints() {
  return IdentityEndpoints{PARVELLO_IDENTITY_ORIGIN, PARVELLO_BACKEND_BASE_URL, PARVELLO_BACKEND_API_KEY};
}

IdentityEndpoints identity_endpoints(const host::AppHost& app) {
  if (auto managed = app.try_state<IdentityEndpoints>()) return *managed;
  // A launch may name local servers (the test tool's `start` does); a name
  // that is absent keeps the build's setting.
  auto endpoints = default_identity_endpoints();
  const auto& named = app.launch().endpoints;
  if (auto it = named.find("identity"); it != named.end()) endpoints.identity_origin = it->second;
  if (auto it = named.find("backend"); it != named.end()) endpoints.backend_base_url = it->second;
  if (auto it = named.find("apiKey"); it != named.end()) endpoints.backend_api_key = it->second;
  return endpoints;
}

CredentialBackend credential_backend(const host::AppHost& app) {
  if (auto managed = app.try_state<CredentialBackend>(); managed && *managed) return *managed;
  // Stored once; the first value stored wins, so every caller shares it.
  app.manage<CredentialBackend>(std::make_shared<credstore::SecretServiceStore>(app.identifier()));
  return *app.try_state<CredentialBackend>();
}

}  // namespace parvello::corvanta_id
