#include "platform/host/qt/box_channel.h"

#include <QApplication>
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

// Every frame's own alert, confirm and prompt. Builtins are taken before
// any script of the page runs, so a page that changes them later changes
// nothing here; one that breaks them for itself only loses its own boxes.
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
})();)";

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
  const auto request = box_request_of(url);
  if (!page || !request || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  page->box_requested(job, *request);
}

QString box_script(const QString& page_id, const QString& marker) {
  return QString::fromUtf8(kBoxScript).arg(js_text(page_id), js_text(marker), QString::number(kWordsSent));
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
