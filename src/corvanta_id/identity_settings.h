// Where the identity service and the hosted backend live. The values are
// build settings (production by default); a test points them at its own
// servers by storing IdentityEndpoints in the managed state before start-up.
#pragma once

#include <memory>
#include <string>

#include "platform/credstore/credstore.h"
#include "platform/host/app_host.h"

namespace parvello::corvanta_id {

struct IdentityEndpoints {
  // Scheme, host and port of the identity service, without a trailing slash.
  std::string identity_origin;
  // The hosted backend's origin, without a trailing slash.
  std::string backend_base_url;
  // The backend's publishable key, sent in the `apikey` header.
  std::string backend_api_key;
};

IdentityEndpoints default_identity_endpoints();
// The managed endpoints, or the build's.
IdentityEndpoints identity_endpoints(const host::AppHost& app);

inline constexpr const char* kIdentityClientId = "com.tabrinhold.parvello";
inline constexpr const char* kRedirectUri = "parvello://auth/callback";

// The credential store's entries of the sign-in.
inline constexpr const char* kCredentialService = "com.tabrinhold.parvello.corvanta-id";
inline constexpr const char* kPendingLoginEntry = "pending-pkce";
inline constexpr const char* kSessionEntry = "supabase-session";

using CredentialBackend = std::shared_ptr<credstore::Backend>;
// The managed store (`std::shared_ptr<credstore::Backend>`): the Secret
// Service on the desktop, a memory store in the test tool. Never null.
CredentialBackend credential_backend(const host::AppHost& app);

}  // namespace parvello::corvanta_id
