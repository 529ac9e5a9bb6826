#include "src/corvanta_id/identity_settings.h"

#include "platform/credstore/secret_service_store.h"
#include "platform/host/headless/test_credentials.h"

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
  // The test tool's `start` names its loopback servers this way.
  if (auto tool = app.try_state<host::headless::ServiceEndpoints>()) {
    return IdentityEndpoints{tool->identity, tool->backend, tool->api_key};
  }
  return default_identity_endpoints();
}

CredentialBackend credential_backend(const host::AppHost& app) {
  if (auto managed = app.try_state<CredentialBackend>(); managed && *managed) return *managed;
  // Stored once; the first value stored wins, so every caller shares it.
  app.manage<CredentialBackend>(std::make_shared<credstore::SecretServiceStore>());
  return *app.try_state<CredentialBackend>();
}

}  // namespace parvello::corvanta_id
