#include "platform/host/qt/report_channel.h"

namespace parvello::host::qt {

void ReportChannel::postMessage(const QString& text) {
  if (receive_) receive_(text);
}

const char* report_channel_shim() {
  return R"js((function () {
  'use strict';
  var OBJECT = 'parvelloReports';
  var queue = [];
  var send = null;
  function post(text) {
    var t = String(text);
    if (send) send(t);
    else if (queue.length < 256) queue.push(t);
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
        var method = null;
        if (info && info.methods) {
          for (var i = 0; i < info.methods.length; i++) {
            if (info.methods[i][0] === 'postMessage') method = info.methods[i][1];
          }
        }
        if (method === null) return;
        transport.send(JSON.stringify({ type: 4 }));
        send = function (t) {
          transport.send(JSON.stringify({ type: 6, object: OBJECT, method: method, args: [t], id: next++ }));
        };
        queue.splice(0).forEach(send);
      } else if (data.type === 2) {
        transport.send(JSON.stringify({ type: 4 }));
      }
    };
    transport.send(JSON.stringify({ type: 3, id: 0 }));
  }
  connect(0);
})();)js";
}

}  // namespace parvello::host::qt
