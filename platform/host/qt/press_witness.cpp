#include "platform/host/qt/press_witness.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace parvello::host::qt {

namespace {

// A world of the witness's own, apart from the page's and the report relay's.
constexpr quint32 kWitnessWorld = QWebEngineScript::UserWorld + 1;

// The document's presses and the navigations it starts. Keys that are no
// press: Escape and the lone modifiers, as for the backend's presses. The
// answer is [address, pressed] for the last navigation the document started
// (then forgotten: it answers once), or null.
QString witness_script() {
  return QStringLiteral(R"js((function () {
  'use strict';
  var LIFESPAN = %1;
  var NOT_A_PRESS = ['Escape', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
    'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Unidentified'];
  var now = performance.now.bind(performance);
  var pressedAt = null;
  var started = null;
  function press(event) { if (event.isTrusted) pressedAt = now(); }
  window.addEventListener('mousedown', press, true);
  window.addEventListener('touchend', press, true);
  window.addEventListener('keydown', function (event) {
    if (event.isTrusted && !event.repeat && NOT_A_PRESS.indexOf(event.key) < 0) pressedAt = now();
  }, true);
  var navigation = window.navigation;
  if (navigation && navigation.addEventListener) {
    navigation.addEventListener('navigate', function (event) {
      if (event.destination.sameDocument) return;
      started = [String(event.destination.url), pressedAt !== null && now() - pressedAt <= LIFESPAN];
    });
  }
  Object.defineProperty(window, '__parvelloPressWitness', {
    value: function () { var answer = started; started = null; return answer; },
  });
})();)js")
      .arg(UserActivation::kLifespan.count());
}

bool same_address(const QUrl& a, const QUrl& b) {
  return a.toString(QUrl::FullyEncoded) == b.toString(QUrl::FullyEncoded);
}

}  // namespace

void install_press_witness(QWebEnginePage* page) {
  QWebEngineScript s;
  s.setName(QStringLiteral("parvello-press-witness"));
  s.setSourceCode(witness_script());
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(kWitnessWorld);
  s.setRunsOnSubFrames(false);
  page->scripts().insert(s);
}

GestureClaim claim_of_witness(const QVariant& answer, const QUrl& target, const std::optional<QUrl>& asked_for) {
  const QVariantList said = answer.toList();
  if (said.size() != 2 || !said[1].toBool()) return {};
  const QUrl started(said[0].toString());
  if (!started.isValid()) return {};
  if (same_address(started, target)) return GestureClaim{true, true, false};
  if (asked_for && same_address(started, *asked_for)) return GestureClaim{true, true, true};
  return {};
}

void ask_press_witness(QWebEnginePage* page, const QUrl& target, const std::optional<QUrl>& asked_for,
                       std::function<void(GestureClaim)> answer) {
  QPointer<QWebEnginePage> asked = page;
  page->runJavaScript(
      QStringLiteral("window.__parvelloPressWitness ? window.__parvelloPressWitness() : null"), kWitnessWorld,
      [asked, target, asked_for, answer = std::move(answer)](const QVariant& said) {
        if (asked) answer(claim_of_witness(said, target, asked_for));
      });
}

}  // namespace parvello::host::qt
