// The find engine: indexes the readable text of the page and of its
// same-origin frames, searches it, paints the matches through the highlight
// registry (without touching the document) and brings the current match
// into view. Its only entry point is `run`, on a locked window property
// named by the find token, which the browser calls with one command and
// reads back as a small status object.
(function () {
  'use strict';
  var TOKEN = __TOKEN__;
  // A window is served by one engine: a second run of this script leaves
  // the first in place.
  if (Object.prototype.hasOwnProperty.call(window, TOKEN)) return;

  var HL_MATCH = 'parvello-find-match';
  var HL_ACTIVE = 'parvello-find-active';
  var STYLE_ID = 'parvello-find-style';
  var MAX_MATCHES = 5000;
  var SKIP = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'TEXTAREA', 'SELECT', 'OPTION', 'TITLE', 'HEAD',
    'META', 'LINK', 'SVG', 'CANVAS']);
  var BLOCK = new Set(['ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'DD', 'DIV', 'DL', 'DT', 'FIELDSET',
    'FIGCAPTION', 'FIGURE', 'FOOTER', 'FORM', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER', 'HR', 'LI', 'MAIN',
    'NAV', 'OL', 'P', 'PRE', 'SECTION', 'TABLE', 'TBODY', 'TD', 'TFOOT', 'TH', 'THEAD', 'TR', 'UL']);
  var TEXT_NODE = 3;
  var ELEMENT_NODE = 1;

  var state = {
    text: '',
    parts: [],
    frames: [],
    ranges: [],
    painted: [],
    active: -1,
    query: '',
    caseSensitive: false,
    dirty: true,
    folded: null,
    styleEl: null,
    observer: null,
    watchedFrames: new WeakSet(),
    ourStyles: new WeakSet(),
  };

  function report() {
    return {
      supported: true,
      match_count: state.ranges.length,
      current_match: state.ranges.length > 0 ? state.active + 1 : 0,
    };
  }

  function failure() {
    return { supported: false, match_count: 0, current_match: 0 };
  }

  function frameDocument(frame) {
    try {
      return frame.contentDocument || null;
    } catch (e) {
      return null;
    }
  }

  function rebuild() {
    state.text = '';
    state.parts = [];
    state.frames = [];
    state.folded = null;
    collect(document);
    // Frames found while indexing join the walk.
    for (var i = 0; i < state.frames.length; i++) {
      var doc = frameDocument(state.frames[i]);
      if (doc) collect(doc);
    }
    state.dirty = false;
  }

  function collect(doc) {
    var root = doc.body || doc.documentElement;
    if (!root) return;
    var stack = [root];
    while (stack.length > 0) {
      var node = stack.pop();
      if (node.nodeType === TEXT_NODE) {
        if (node.nodeValue) {
          state.parts.push({ node: node, start: state.text.length });
          state.text += node.nodeValue;
        }
        continue;
      }
      if (node.nodeType !== ELEMENT_NODE) continue;
      var tag = node.tagName;
      if (SKIP.has(tag) || node.hidden === true || node.getAttribute('aria-hidden') === 'true') continue;
      if (tag === 'IFRAME') {
        state.frames.push(node);
        watchFrame(node);
        continue;
      }
      // A block starts on a line of its own, so no match runs into it.
      if (BLOCK.has(tag)) state.text += '\n';
      for (var child = node.lastChild; child; child = child.previousSibling) stack.push(child);
    }
  }

  // Lower-cases code point by code point; map[i] is the position in the
  // input of the code point that gave output unit i.
  function fold(input) {
    var pieces = [];
    var map = new Array(input.length);
    var length = 0;
    for (var i = 0; i < input.length;) {
      var unit = input.charCodeAt(i);
      if (unit < 0x80) {
        // ASCII folds to one unit.
        pieces.push(unit >= 0x41 && unit <= 0x5a ? String.fromCharCode(unit + 0x20) : input[i]);
        map[length++] = i;
        i += 1;
        continue;
      }
      var cp = input.codePointAt(i);
      var ch = String.fromCodePoint(cp);
      var lower = ch.toLowerCase();
      for (var k = 0; k < lower.length; k++) map[length++] = i;
      pieces.push(lower);
      i += ch.length;
    }
    map.length = length;
    return { text: pieces.join(''), map: map };
  }

  // The folded text of the index, kept until the index is rebuilt.
  function foldedIndex() {
    if (!state.folded) state.folded = fold(state.text);
    return state.folded;
  }

  function codePointLength(text, at) {
    var cp = text.codePointAt(at);
    return cp !== undefined && cp > 0xffff ? 2 : 1;
  }

  function locate(offset) {
    var parts = state.parts;
    var lo = 0;
    var hi = parts.length - 1;
    var found = 0;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (parts[mid].start <= offset) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return parts[found];
  }

  function toRange(from, to, map) {
    if (state.parts.length === 0) return null;
    var start = map ? map[from] : from;
    var last = map ? map[to - 1] : to - 1;
    if (start === undefined || last === undefined) return null;
    var end = last + codePointLength(state.text, last);
    var first = locate(start);
    var final = locate(end - 1);
    try {
      var range = first.node.ownerDocument.createRange();
      range.setStart(first.node, start - first.start);
      range.setEnd(final.node, end - final.start);
      return range;
    } catch (e) {
      return null;
    }
  }

  function search(nextQuery, nextCaseSensitive) {
    state.query = typeof nextQuery === 'string' && nextQuery ? nextQuery : '';
    state.caseSensitive = !!nextCaseSensitive;
    state.ranges = [];
    state.active = -1;
    if (!state.query) {
      clearPaint();
      return report();
    }
    if (state.dirty) rebuild();
    var haystack = state.text;
    var needle = state.query;
    var map = null;
    if (!state.caseSensitive) {
      var folded = foldedIndex();
      haystack = folded.text;
      map = folded.map;
      needle = fold(needle).text;
      if (!needle) {
        clearPaint();
        return report();
      }
    }
    var at = 0;
    while (state.ranges.length < MAX_MATCHES) {
      var found = haystack.indexOf(needle, at);
      if (found < 0) break;
      var range = toRange(found, found + needle.length, map);
      if (range) state.ranges.push(range);
      at = found + Math.max(needle.length, 1);
    }
    state.active = state.ranges.length > 0 ? 0 : -1;
    paint();
    reveal();
    return report();
  }

  function step(delta) {
    var count = state.ranges.length;
    if (count === 0) return report();
    state.active = (state.active + delta + count) % count;
    paint();
    reveal();
    return report();
  }

  function clearPaint() {
    for (var i = 0; i < state.painted.length; i++) {
      var view = state.painted[i].defaultView;
      var registry = view && view.CSS && view.CSS.highlights;
      if (registry) {
        registry.delete(HL_MATCH);
        registry.delete(HL_ACTIVE);
      }
    }
    state.painted = [];
  }

  function paint() {
    clearPaint();
    var groups = [];
    for (var i = 0; i < state.ranges.length; i++) {
      var doc = state.ranges[i].startContainer.ownerDocument;
      var group = null;
      for (var g = 0; g < groups.length; g++) {
        if (groups[g].doc === doc) group = groups[g];
      }
      if (!group) {
        group = { doc: doc, ranges: [], current: null };
        groups.push(group);
      }
      group.ranges.push(state.ranges[i]);
      if (i === state.active) group.current = state.ranges[i];
    }
    for (var j = 0; j < groups.length; j++) {
      var entry = groups[j];
      var view = entry.doc.defaultView;
      if (!view || !view.CSS || !view.CSS.highlights || typeof view.Highlight !== 'function') {
        // Without the highlight registry the document is left as it is: the
        // current match becomes the selection instead.
        if (entry.current && view) {
          try {
            var selection = view.getSelection();
            selection.removeAllRanges();
            selection.addRange(entry.current);
          } catch (e) {
            // a selection that cannot be made is not shown
          }
        }
        continue;
      }
      ensureStyle(entry.doc);
      state.painted.push(entry.doc);
      view.CSS.highlights.set(HL_MATCH, new view.Highlight(...entry.ranges));
      if (entry.current) {
        var current = new view.Highlight(entry.current);
        current.priority = 1;
        view.CSS.highlights.set(HL_ACTIVE, current);
      }
    }
  }

  function ensureStyle(doc) {
    var parent = doc.head || doc.documentElement;
    if (!parent) return;
    if (doc.getElementById(STYLE_ID)) return;
    var style = doc.createElement('style');
    style.id = STYLE_ID;
    style.textContent = '::highlight(' + HL_MATCH + '){background-color:rgba(255,213,0,.45);}' +
      '::highlight(' + HL_ACTIVE + '){background-color:#ff6d00;color:#ffffff;}';
    state.ourStyles.add(style);
    parent.appendChild(style);
  }

  function reveal() {
    if (state.active < 0 || state.active >= state.ranges.length) return;
    var range = state.ranges[state.active];
    var doc = range.startContainer.ownerDocument;
    var view = doc.defaultView;
    if (!view) return;
    var rect = range.getBoundingClientRect();
    if (!rect || (rect.width === 0 && rect.height === 0)) return;
    var root = doc.documentElement;
    var height = view.innerHeight || (root ? root.clientHeight : 0);
    var width = view.innerWidth || (root ? root.clientWidth : 0);
    if (rect.top >= 0 && rect.bottom <= height && rect.left >= 0 && rect.right <= width) return;
    view.scrollBy({ top: rect.top - height / 2 + rect.height / 2, left: 0, behavior: 'auto' });
    if (view !== window) {
      try {
        if (view.frameElement) view.frameElement.scrollIntoView({ block: 'center', inline: 'nearest' });
      } catch (e) {
        // a frame element out of reach stays where it is
      }
    }
  }

  function isOurOwnChange(record) {
    var added = record.addedNodes;
    var removed = record.removedNodes;
    if (added.length === 0 && removed.length === 0) {
      return !!record.target && record.target.id === STYLE_ID;
    }
    for (var i = 0; i < added.length; i++) if (!state.ourStyles.has(added[i])) return false;
    for (var k = 0; k < removed.length; k++) if (!state.ourStyles.has(removed[k])) return false;
    return true;
  }

  function onMutations(records) {
    if (state.styleEl && !state.styleEl.isConnected) state.styleEl = null;
    for (var i = 0; i < records.length; i++) {
      if (!isOurOwnChange(records[i])) {
        state.dirty = true;
        return;
      }
    }
  }

  var OBSERVED = { childList: true, characterData: true, subtree: true };

  function watch() {
    if (state.observer || typeof window.MutationObserver !== 'function') return;
    if (!document.documentElement) return;
    state.observer = new MutationObserver(onMutations);
    state.observer.observe(document.documentElement, OBSERVED);
  }

  function watchFrame(frame) {
    if (state.watchedFrames.has(frame)) return;
    state.watchedFrames.add(frame);
    try {
      frame.addEventListener('load', function () {
        state.dirty = true;
      });
      var doc = frameDocument(frame);
      if (state.observer && doc) state.observer.observe(doc, OBSERVED);
    } catch (e) {
      // a frame that cannot be watched is indexed afresh at the next search
    }
  }

  function boot() {
    watch();
    state.styleEl = document.getElementById(STYLE_ID);
  }

  function run(command) {
    try {
      if (!command || typeof command.op !== 'string') return report();
      switch (command.op) {
        case 'search':
          return search(command.query, command.caseSensitive);
        case 'next':
          return step(1);
        case 'previous':
          return step(-1);
        case 'refresh':
          state.dirty = true;
          return search(state.query, state.caseSensitive);
        case 'clear':
          state.ranges = [];
          state.active = -1;
          state.query = '';
          clearPaint();
          if (state.styleEl && state.styleEl.parentNode) state.styleEl.parentNode.removeChild(state.styleEl);
          state.styleEl = null;
          return report();
        default:
          return report();
      }
    } catch (e) {
      return failure();
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', boot, { once: true });
  } else {
    boot();
  }

  Object.defineProperty(window, TOKEN, {
    value: Object.freeze({ run: run }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
