#include "platform/host/qt/box_channel.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <array>

#include "platform/host/qt/content_page.h"

namespace parvello::host::qt {

namespace {

// 32 lowercase hexadecimal digits from the system's random source.
QString secret() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  QString text;
  for (quint32 w : words) text += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
  return text;
}

QString js_text(const QString& text) {
  return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The page's words go in the request's address: at most this many UTF-16
// units of them (a box shows no more), which keeps the address far inside
// the engine's limit.
constexpr int kWordsSent = 20000;

// Whether a window, or a frame it reaches (of its own origin), would ask
// before it goes, as the engine decides it: a `beforeunload` handler that
// cancels the event or gives it a return value, in a frame the user has
// used (the engine asks nothing of a frame the user never touched). The
// page sees a `beforeunload` event, as a close would show it. `reached`
// gathers the windows it checked.
constexpr const char* kLeaveCheck = R"((w, reached) => {
    let doc;
    try { doc = w.document; } catch (e) { return false; }
    reached.add(w);
    let asked = false;
    try {
      const used = w.navigator.userActivation;
      if (!used || used.hasBeenActive) {
        const e = doc.createEvent('BeforeUnloadEvent');
        e.initEvent('beforeunload', false, true);
        let set = false;
        Object.defineProperty(e, 'returnValue', { configurable: true, get() { return ''; }, set() { set = true; } });
        w.dispatchEvent(e);
        asked = set || e.defaultPrevented;
      }
    } catch (e) {}
    for (let i = 0; !asked && i < w.frames.length; i++) asked = check(w.frames[i], reached);
    return asked;
  })";

// Every frame's own alert, confirm and prompt. Builtins are taken before
// any script of the page runs, so a page that changes them later changes
// nothing here; one that breaks them for itself only loses its own boxes.
//
// Also every frame's part in the leave-page probe. The main frame checks
// itself and the frames it reaches; every other frame with this script
// tells the main frame it is there (and again when its document goes), so
// the main frame asks each one it cannot reach (a frame of another site)
// by a message, and tells the browser the combined answer through the
// channel with the probe's token: true once any frame would ask, false once
// all have said they would not. A frame that never answers holds no close:
// the browser bounds its wait. A frame answers only the main frame's own
// probe (it names the page by its id, which no page script holds), and the
// main frame hears only the frames it asked; messages of the probe are kept
// from the page's own listeners.
constexpr const char* kBoxScript = R"((() => {
  const page = %1, marker = %2, win = window;
  const apply = Reflect.apply, toText = String, encode = encodeURIComponent, parse = JSON.parse;
  const nativeConfirm = win.confirm, XHR = win.XMLHttpRequest;
  const open = XHR.prototype.open, send = XHR.prototype.send;
  const statusOf = Object.getOwnPropertyDescriptor(XHR.prototype, 'status').get;
  const textOf = Object.getOwnPropertyDescriptor(XHR.prototype, 'responseText').get;
  const replace = String.prototype.replace, slice = String.prototype.slice;
  const fill = Crypto.prototype.getRandomValues, numbers = win.crypto, Words = Uint32Array;
  const loose = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const mark = () => {
    const n = apply(fill, numbers, [new Words(4)]);
    let text = '';
    for (let i = 0; i < 4; i++) text += toText(n[i]);
    return text;
  };
  // Whole characters: a lone half of a pair reads as U+FFFD.
  const sent = (text) => encode(apply(replace, apply(slice, text, [0, %3]), [loose, '\uFFFD']));
  const ask = (kind, message, value) => {
    const id = mark();
    try {
      // The engine's own refusals hold: a sandboxed frame, a page unloading.
      if (apply(nativeConfirm, win, [marker + ' ' + kind + ' ' + id]) !== true) return null;
      const request = new XHR();
      apply(open, request, ['GET', 'parvello-box://' + page + '/' + kind + '?mark=' + id + '&m=' + sent(message) +
        '&v=' + sent(value), false]);
      apply(send, request, []);
      return apply(statusOf, request, []) === 200 ? parse(apply(textOf, request, [])) : null;
    } catch (e) {
      return null;
    }
  };
  const own = {
    alert(...args) { ask('alert', args.length ? toText(args[0]) : '', ''); },
    confirm(...args) { return ask('confirm', args.length ? toText(args[0]) : '', '') === true; },
    prompt(...args) {
      const answer = ask('prompt', args.length ? toText(args[0]) : '',
        args.length > 1 && args[1] !== undefined ? toText(args[1]) : '');
      return typeof answer === 'string' ? answer : null;
    },
  };
  win.alert = own.alert;
  win.confirm = own.confirm;
  win.prompt = own.prompt;

  const listen = EventTarget.prototype.addEventListener, stop = Event.prototype.stopImmediatePropagation;
  const dataOf = Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data').get;
  const sourceOf = Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'source').get;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const top = win.top, tag = %4;
  const check = %5;
  const post = (w, message) => { try { w.postMessage(message, '*'); } catch (e) {} };
  if (top !== win) {
    const doc = mark();
    post(top, { [tag]: 'here', doc });
    apply(listen, win, ['pagehide', () => post(top, { [tag]: 'gone', doc })]);
    apply(listen, win, ['message', (e) => {
      const data = apply(dataOf, e, []);
      if (!data || typeof data !== 'object' || typeof data[tag] !== 'string') return;
      apply(stop, e, []);
      if (data[tag] === 'probe' && data.page === page && apply(sourceOf, e, []) === top) {
        post(top, { [tag]: 'answer', id: toText(data.id), asks: check(win, new Set()) });
      }
    }, true]);
    return;
  }
  // The frames that said they are here, each with its document's mark.
  const here = new Map();
  // The probe waiting for frames: its id, the browser's token, the frames
  // yet to answer.
  let waiting = null;
  const tell = (asks) => {
    const token = waiting.token;
    waiting = null;
    try {
      const request = new XHR();
      apply(open, request, ['GET', 'parvello-box://' + page + '/leave?probe=' + encode(token) + '&asks=' +
        (asks ? '1' : '0'), true]);
      apply(send, request, []);
    } catch (e) {}
  };
  apply(listen, win, ['message', (e) => {
    const data = apply(dataOf, e, []);
    if (!data || typeof data !== 'object' || typeof data[tag] !== 'string') return;
    apply(stop, e, []);
    const from = apply(sourceOf, e, []);
    if (!from || from === win) return;
    const kind = data[tag];
    if (kind === 'here') {
      here.set(from, data.doc);
    } else if (kind === 'gone') {
      if (here.get(from) === data.doc) here.delete(from);
    } else if (kind === 'answer' && waiting && data.id === waiting.id && waiting.left.has(from)) {
      if (data.asks === true) {
        tell(true);
      } else {
        waiting.left.delete(from);
        if (!waiting.left.size) tell(false);
      }
    }
  }, true]);
  apply(listen, win, [%6, (e) => {
    apply(stop, e, []);
    const probe = apply(detailOf, e, []);
    if (!probe || typeof probe !== 'object') return;
    waiting = null;
    const reached = new Set();
    if (check(win, reached)) {
      probe.asks = true;
      return;
    }
    // A frame of the main frame's origin below one of another is checked
    // here too; only the others are asked, by a message naming the page,
    // which no other page's frame can make.
    const left = new Set();
    for (const [w] of here) {
      if (w.closed) {
        here.delete(w);
        continue;
      }
      if (reached.has(w)) continue;
      let reachable = true;
      try { w.document; } catch (e) { reachable = false; }
      if (!reachable) {
        left.add(w);
      } else if (check(w, reached)) {
        probe.asks = true;
        return;
      }
    }
    if (!left.size) {
      probe.asks = false;
      return;
    }
    waiting = { id: mark(), token: toText(probe.token), left };
    for (const w of left) post(w, { [tag]: 'probe', id: waiting.id, page });
    probe.asks = 'waits';
  }, true]);
})();)";

// Run in the main frame: hands the probe to the main frame's own script,
// which answers at once (true or false) or says the frames it cannot reach
// answer through the channel ("waits"). A document without that script (its
// listeners erased by document.open) is checked here, its frames of other
// origins out of reach.
constexpr const char* kLeaveProbe = R"((() => {
  const probe = { token: %1, asks: null };
  try { dispatchEvent(new CustomEvent(%2, { detail: probe })); } catch (e) {}
  if (probe.asks === true || probe.asks === false || probe.asks === 'waits') return probe.asks;
  const check = %3;
  return check(window, new Set()) === true;
})())";

constexpr const char* kLeaveTag = "parvello-leave";
constexpr const char* kLeaveEvent = "parvello-leave-probe";

QString leave_check() { return QString::fromUtf8(kLeaveCheck); }

}  // namespace

void register_box_scheme() {
  QWebEngineUrlScheme scheme(kBoxScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Reachable from a page of any origin (the engine answers its CORS check
  // for a scheme of the program's own) and past any page's content policy.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

BoxChannel::BoxChannel() : QWebEngineUrlSchemeHandler(qApp), marker_(QStringLiteral("parvello-box ") + secret()) {}

BoxChannel& BoxChannel::instance() {
  static QPointer<BoxChannel> channel;
  if (!channel) channel = new BoxChannel();
  return *channel;
}

void BoxChannel::serve(QWebEngineProfile* profile) {
  if (!profile->urlSchemeHandler(kBoxScheme)) profile->installUrlSchemeHandler(kBoxScheme, this);
}

QString BoxChannel::enrol(ContentPage* page) {
  for (auto it = pages_.begin(); it != pages_.end();) {
    it = it.value() ? std::next(it) : pages_.erase(it);
  }
  QString id = secret();
  pages_.insert(id, page);
  return id;
}

void BoxChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  ContentPage* page = pages_.value(url.host()).data();
  if (const auto leave = leave_answer_of(url); leave && page && job->requestMethod() == "GET") {
    auto* body = new QBuffer(job);
    body->open(QIODevice::ReadOnly);
    job->reply("text/plain", body);
    page->leave_answered(leave->probe, leave->asks);
    return;
  }
  const auto request = box_request_of(url);
  if (!page || !request || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  page->box_requested(job, *request);
}

QString box_script(const QString& page_id, const QString& marker) {
  return QString::fromUtf8(kBoxScript)
      .arg(js_text(page_id), js_text(marker), QString::number(kWordsSent), js_text(QLatin1String(kLeaveTag)),
           leave_check(), js_text(QLatin1String(kLeaveEvent)));
}

QString leave_probe_script(const QString& token) {
  return QString::fromUtf8(kLeaveProbe).arg(js_text(token), js_text(QLatin1String(kLeaveEvent)), leave_check());
}

QString leave_token() { return secret(); }

std::optional<LeaveAnswer> leave_answer_of(const QUrl& url) {
  if (url.scheme() != QLatin1String(kBoxScheme) || url.path() != QLatin1String("/leave")) return std::nullopt;
  const QUrlQuery query(url);
  LeaveAnswer answer;
  answer.probe = query.queryItemValue(QStringLiteral("probe"), QUrl::FullyDecoded);
  const QString asks = query.queryItemValue(QStringLiteral("asks"), QUrl::FullyDecoded);
  if (answer.probe.isEmpty() || (asks != QLatin1String("0") && asks != QLatin1String("1"))) return std::nullopt;
  answer.asks = asks == QLatin1String("1");
  return answer;
}

std::optional<BoxRequest> box_request_of(const QUrl& url) {
  if (url.scheme() != QLatin1String(kBoxScheme)) return std::nullopt;
  BoxRequest request;
  request.kind = url.path().mid(1);
  if (request.kind != QLatin1String("alert") && request.kind != QLatin1String("confirm") &&
      request.kind != QLatin1String("prompt")) {
    return std::nullopt;
  }
  const QUrlQuery query(url);
  request.mark = query.queryItemValue(QStringLiteral("mark"), QUrl::FullyDecoded);
  request.message = query.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
  request.value = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
  if (request.mark.isEmpty()) return std::nullopt;
  return request;
}

}  // namespace parvello::host::qt
