/*
 * Tracks, in a few flags, what one user press and one download allowance may still pay for. Events
 * move the flags: a press, a navigation, a new document. could_pay only reads them, while take and
 * download_is_the_pages_own use up what they grant.
 */
#include "platform/host/user_activation.h"

namespace parvello::host {

void UserActivation::press(Clock::time_point at) {
  pressed_at_ = at;
  spent_ = false;
  kept_ = false;
  download_allowed_ = true;
  next_document_fresh_ = true;
}

void UserActivation::navigation_started(Clock::time_point at, bool by_page) {
  // Pressed at 0 s, a page navigation at 1 s keeps the press, and its redirect at 8 s still does,
  // through the old kept_.
  kept_ = by_page && !spent_ && (kept_ || live(at));
  if (!by_page) {
    download_allowed_ = true;
    next_document_fresh_ = true;
  }
}

void UserActivation::kept_load_started() {
  kept_ = false;
  download_allowed_ = false;
  next_document_fresh_ = false;
  downloaded_ = true;
}

void UserActivation::document_committed() {
  pressed_at_.reset();
  spent_ = false;
  kept_ = false;
  download_allowed_ = false;
  // Tested before the next line clears it; without a fresh mark, downloaded_ carries over and the
  // new document inherits the used download.
  if (next_document_fresh_) downloaded_ = false;
  next_document_fresh_ = false;
}

bool UserActivation::live(Clock::time_point now) const {
  return pressed_at_ && !spent_ && now >= *pressed_at_ && now - *pressed_at_ <= kLifespan;
}

bool UserActivation::could_pay(Clock::time_point now) const { return live(now) || (pressed_at_ && !spent_ && kept_); }

UserGesture UserActivation::take(PressUse use, const GestureClaim& claim, Clock::time_point now) {
  if (!claim.engine_vouches) return UserGesture::Absent;
  bool pays = false;
  if (use == PressUse::Popup) {
    pays = live(now);
  } else if (claim.main_document) {
    // A redirect is paid by the press its navigation kept, however long
    // the server took; any other hand-over by a live press.
    pays = claim.redirect ? pressed_at_ && !spent_ && kept_ : live(now);
  }
  if (!pays) return UserGesture::Absent;
  spent_ = true;
  kept_ = false;
  return UserGesture::Present;
}

bool UserActivation::download_is_the_pages_own() {
  const bool own = download_allowed_ || !downloaded_;
  if (own) {
    download_allowed_ = false;
    downloaded_ = true;
  }
  return own;
}

}  // namespace parvello::host
