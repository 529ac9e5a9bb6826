// The payload of `password-save-offer`: a submitted login the vault offers
// to keep, sent to the tab's window.
#pragma once

#include <string>

#include "platform/json/json.h"

namespace parvello::murzen {

struct PasswordSaveOffer {
  std::string tab_id;
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  static constexpr auto json_record() {
    return json::record<PasswordSaveOffer>("PasswordSaveOffer", json::required("tabId", &PasswordSaveOffer::tab_id),
                                           json::required("title", &PasswordSaveOffer::title),
                                           json::required("username", &PasswordSaveOffer::username),
                                           json::required("password", &PasswordSaveOffer::password),
                                           json::required("url", &PasswordSaveOffer::url))
        .objects_only();
  }
};

}  // namespace parvello::murzen
