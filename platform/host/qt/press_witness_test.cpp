/*
 * Feeds a table of hand-made witness answers to `claim_of_witness` against one fixed target and
 * compares the resulting claims field by field. No page runs here: each answer is built as the
 * QVariant a script's result would arrive in.
 */
#include "platform/host/qt/press_witness.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

// What the main document's answer claims for a hand-over to `target`.
TEST(PressWitness, TheDocumentVouchesOnlyForItsOwnNavigationAfterItsOwnPress) {
  const QUrl target(QStringLiteral("mailto:ann@example.com?body=receipt%207731"));
  const QUrl help(QStringLiteral("https://shop.example/help"));
  const auto said = [](const QString& address, bool pressed) { return QVariant(QVariantList{address, pressed}); };
  struct Row {
    const char* what;
    // A null QVariant turns into an empty list and the short answer into one of size 1; both fail
    // the size check before the press flag is read.
    QVariant answer;
    // Passed as `asked_for`, which counts only once the started address has failed to match the
    // target.
    std::optional<QUrl> in_flight;
    GestureClaim claim;
  };
  const GestureClaim none{};
  for (const Row& row : {
           // `toString()` decodes `%20` to a space, while the next row keeps `%20`; both match
           // because addresses are compared fully encoded.
           Row{"the document started it after its press", said(target.toString(), true), std::nullopt, {true, true, false}},
           Row{"the same address, encoded as the engine gives it",
               said(QStringLiteral("mailto:ann@example.com?body=receipt%207731"), true), help, {true, true, false}},
           Row{"the redirect of the navigation in flight", said(help.toString(), true), help, {true, true, true}},
           Row{"no press of its own before it", said(target.toString(), false), std::nullopt, none},
           Row{"another navigation of its own (a frame asked)", said(QStringLiteral("https://shop.example/"), true),
               help, none},
           Row{"a navigation no longer in flight", said(help.toString(), true), std::nullopt, none},
           Row{"nothing started (a frame navigated the top page)", QVariant(), help, none},
           Row{"a short answer", QVariant(QVariantList{target.toString()}), std::nullopt, none},
           Row{"not an address", said(QStringLiteral("::"), true), std::nullopt, none},
       }) {
    const GestureClaim claim = claim_of_witness(row.answer, target, row.in_flight);
    // EXPECT lets the remaining rows run after a mismatch, and `what` names the row that failed.
    EXPECT_EQ(claim.engine_vouches, row.claim.engine_vouches) << row.what;
    EXPECT_EQ(claim.main_document, row.claim.main_document) << row.what;
    EXPECT_EQ(claim.redirect, row.claim.redirect) << row.what;
  }
}

}  // namespace
}  // namespace parvello::host::qt
