// The sign-in's record readers on any text: `PendingLogin` and
// `StoredSession` (read back what they write), the token answer (a session
// it gives has non-blank tokens and expires after now) and the backend's
// `ProfileRow` and `OrganizationRow` lists. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/text/text.h"
#include "src/corvanta_id/account_status.h"
#include "src/corvanta_id/pending_login.h"
#include "src/corvanta_id/stored_session.h"
#include "src/corvanta_id/token_exchange.h"

namespace {

using namespace parvello;
using namespace parvello::corvanta_id;

template <typename T>
void round_trip(const std::string& text) {
  auto read = json::read<T>(text);
  if (!read) return;
  const std::string written = json::write(*read);
  auto again = json::read<T>(written);
  if (!again || !(*again == *read) || json::write(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      round_trip<PendingLogin>(text);
      break;
    case 1:
      round_trip<StoredSession>(text);
      break;
    case 2: {
      const std::uint64_t now = 1'767'225'600;
      if (auto session = session_from_token_body(text, now)) {
        if (session->expires_at <= now) std::abort();
        if (text::trim(session->access_token).empty() || text::trim(session->refresh_token).empty() ||
            text::trim(session->user.id).empty()) {
          std::abort();
        }
      }
      (void)refused_exchange_sentence(text);
      break;
    }
    case 3:
      (void)json::read<std::vector<ProfileRow>>(text);
      break;
    case 4:
      (void)json::read<std::vector<OrganizationRow>>(text);
      break;
  }
  return 0;
}
