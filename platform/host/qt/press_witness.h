#pragma once
// The page's main document as the witness of its own navigations: a script
// in an isolated world of its own (the page's scripts never reach it) notes
// the user's presses in that document (trusted events only, a held key once)
// and each navigation the document itself starts to another document (the
// engine's `navigate` event, which a frame's navigation of the top page never
// raises there). Its state is the document's: a new document starts with
// no press and no navigation.
//
// Qt 6.4 names no initiator of a navigation, and with every unknown scheme
// let through to the navigation hook it does not say whether the user's
// activation stands behind one either: the engine gives the top page's
// activation to a frame that navigates it. So before a press pays for a
// hand-over, the main document is asked.

#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

#include "platform/host/user_activation.h"

class QWebEnginePage;

namespace parvello::host::qt {

// Puts the witness on `page`'s main frame, before any script of the page's.
void install_press_witness(QWebEnginePage* page);

// Asks the main document on screen about the navigation to `target`: the
// claim holds when the document started that navigation itself, or the one
// in flight, asked for at `asked_for`, that one redirect or more led to it,
// within the lifespan of a press it saw itself. Each navigation the document
// started answers for one hand-over at most. `answer` runs on the main
// thread, unless the page goes first.
void ask_press_witness(QWebEnginePage* page, const QUrl& target, const std::optional<QUrl>& asked_for,
                       std::function<void(GestureClaim)> answer);

// The claim the witness's answer makes for `target`: the answer is the
// address of the last navigation the document started and whether a press
// of its own came at most `UserActivation::kLifespan` before it, or nothing.
GestureClaim claim_of_witness(const QVariant& answer, const QUrl& target, const std::optional<QUrl>& asked_for);

}  // namespace parvello::host::qt
