#include "platform/host/qt/report_channel.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "platform/host/qt/qt_mappings.h"

namespace parvello::host::qt {

namespace {

// An isolated world of the page's own: the page's scripts never see its
// globals, and the forced-dark script keeps the application world.
constexpr int kReportWorld = QWebEngineScript::UserWorld;

// A report goes from the main world to the relay as a "parvello-page-report"
// event on the window: the DOM is the one thing the two worlds of a document
// share.

// Isolated world: stamps each report with this document's address as it is
// made, and sends it on once the channel is up (a short queue until then).
// It says that the document is on the screen once its first frame with
// content (text, an image) is: until then the engine keeps the page before
// it on the screen and drops what is typed. A document with no such content
// once it has loaded is on the screen with its first paint (the engine may
// still drop a moment of typing there); one that paints nothing says nothing.
//
// A press with Ctrl or Meta (not Alt), or with Alt alone, that the page
// cancels is said to be taken once the dispatch is over, with its key: what
// is typed after a browser key that the page may take waits until the page
// has answered.
const char* relay_script() {
  return R"js((function () {
  'use strict';
  var OBJECT = 'parvelloReports';
  var queue = [];
  var call = null;
  function later(name, args) {
    if (call) call(name, args);
    else if (queue.length < 256) queue.push([name, args]);
  }
  function whenDrawn(done) {
    var said = false;
    function check() {
      if (said) return;
      var names = performance.getEntriesByType('paint').map(function (entry) { return entry.name; });
      var drawn = names.indexOf('first-contentful-paint') >= 0 ||
        (names.indexOf('first-paint') >= 0 && document.readyState === 'complete');
      if (!drawn) return;
      said = true;
      done();
    }
    try {
      new PerformanceObserver(check).observe({ type: 'paint' });
      window.addEventListener('load', check);
      check();
    } catch (e) {
      said = true;
      done();
    }
  }
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted || (event.ctrlKey || event.metaKey) === event.altKey) return;
    setTimeout(function () {
      if (event.defaultPrevented) later('keyTaken', [String(location.href), String(event.key)]);
    }, 0);
  }, true);
  window.addEventListener('parvello-page-report', function (event) {
    later('postMessage', [String(location.href), String(event.detail)]);
  }, true);
  function connect(tries) {
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) {
      if (tries < 100) setTimeout(function () { connect(tries + 1); }, 20);
      return;
    }
    var next = 1;
    transport.onmessage = function (message) {
      var data;
      try { data = JSON.parse(message.data); } catch (e) { return; }
      if (data.type === 10 && data.id === 0) {
        var info = data.data && data.data[OBJECT];
        var methods = {};
        if (info && info.methods) {
          for (var i = 0; i < info.methods.length; i++) methods[info.methods[i][0]] = info.methods[i][1];
        }
        if (!['postMessage', 'drawn', 'keyTaken'].every(function (name) { return name in methods; })) return;
        transport.send(JSON.stringify({ type: 4 }));
        call = function (name, args) {
          transport.send(JSON.stringify({ type: 6, object: OBJECT, method: methods[name], args: args, id: next++ }));
        };
        queue.splice(0).forEach(function (queued) { call(queued[0], queued[1]); });
        whenDrawn(function () { call('drawn', [String(location.href)]); });
      } else if (data.type === 2) {
        transport.send(JSON.stringify({ type: 4 }));
      }
    };
    transport.send(JSON.stringify({ type: 3, id: 0 }));
  }
  connect(0);
})();)js";
}

// Main world: `window.chrome.webview.postMessage(text)`, which hands the text
// to the relay.
const char* page_side_script() {
  return R"js((function () {
  'use strict';
  var dispatch = window.dispatchEvent.bind(window);
  var Report = window.CustomEvent;
  function post(text) {
    dispatch(new Report('parvello-page-report', { detail: String(text) }));
  }
  var bridge = Object.freeze({ postMessage: post });
  try {
    var chrome = window.chrome;
    if (!chrome || typeof chrome !== 'object') {
      chrome = {};
      Object.defineProperty(window, 'chrome', { value: chrome, writable: false, configurable: false });
    }
    Object.defineProperty(chrome, 'webview', { value: bridge, writable: false, configurable: false });
  } catch (e) {
    // Defined already in this document.
  }
})();)js";
}

void insert_script(QWebEnginePage* page, const QString& name, const char* source, int world) {
  QWebEngineScript s;
  s.setName(name);
  s.setSourceCode(QString::fromLatin1(source));
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(static_cast<quint32>(world));
  s.setRunsOnSubFrames(false);
  page->scripts().insert(s);
}

std::string without_fragment(const std::string& address) { return address.substr(0, address.find('#')); }

}  // namespace

void ReportChannel::postMessage(const QString& document_url, const QString& text) {
  if (handlers_.receive) handlers_.receive(document_url, text);
}

void ReportChannel::drawn(const QString& document_url) {
  if (handlers_.shown) handlers_.shown(document_url);
}

void ReportChannel::keyTaken(const QString& document_url, const QString& key) {
  if (handlers_.key_taken) handlers_.key_taken(document_url, key);
}

void install_report_channel(QWebEnginePage* page, ReportChannel::Handlers handlers) {
  auto* reports = new ReportChannel(std::move(handlers), page);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QString::fromLatin1(kReportObjectName), reports);
  page->setWebChannel(channel, kReportWorld);
  insert_script(page, QStringLiteral("parvello-page-reports-relay"), relay_script(), kReportWorld);
  insert_script(page, QStringLiteral("parvello-page-reports"), page_side_script(), QWebEngineScript::MainWorld);
}

bool stamp_fits_page(const std::string& document_url, const std::string& page_url) {
  if (document_url.empty() || page_url.empty()) return false;
  const std::string origin = origin_of(document_url);
  if (!origin.empty()) return origin == origin_of(page_url);
  return without_fragment(document_url) == without_fragment(page_url);
}

}  // namespace parvello::host::qt
