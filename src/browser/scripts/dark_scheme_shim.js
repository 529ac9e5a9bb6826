// Injected into the main frame of private windows only: every colour-scheme
// media query answers "dark", in the page's scripts and in its own style
// sheets, and form controls take their dark look.
(() => {
  'use strict';
  try {
    const builtIn = window.matchMedia;
    const listeners = [];
    const add = (listener) => {
      if (!listeners.includes(listener)) listeners.push(listener);
    };
    const remove = (listener) => {
      const at = listeners.indexOf(listener);
      if (at >= 0) listeners.splice(at, 1);
    };
    // The answer never changes, so its listeners are kept but never called.
    const dark = {
      matches: true,
      media: '(prefers-color-scheme: dark)',
      onchange: null,
      addEventListener: (type, listener) => add(listener),
      addListener: add,
      removeEventListener: (type, listener) => remove(listener),
      removeListener: remove,
      dispatchEvent: () => false,
    };
    window.matchMedia = function matchMedia(query) {
      if (typeof query === 'string' && query.toLowerCase().includes('prefers-color-scheme')) {
        return dark;
      }
      return builtIn.apply(window, arguments);
    };
    // The engine itself still answers "light" to the page's style sheets, so
    // their colour-scheme conditions are turned round: dark rules apply and
    // light ones do not. A turned condition is kept (the engine then keeps
    // its object), so none is ever turned twice.
    if (!builtIn.call(window, '(prefers-color-scheme: dark)').matches) {
      const SCHEME = /(prefers-color-scheme\s*:\s*)(dark|light)\b/gi;
      const turned = new Set();
      const walked = new WeakSet();
      const turn = (media) => {
        if (!media || turned.has(media) || !/prefers-color-scheme/i.test(media.mediaText)) return;
        turned.add(media);
        media.mediaText = media.mediaText.replace(SCHEME, (all, head, value) =>
          head + (value.toLowerCase() === 'dark' ? 'light' : 'dark'));
      };
      const walkRule = (rule) => {
        if (rule.media) turn(rule.media);
        if (rule.styleSheet) walkSheet(rule.styleSheet);
        let rules = null;
        try {
          rules = rule.cssRules;
        } catch (e) {
          // No nested rules.
        }
        if (rules) for (let i = 0; i < rules.length; i++) walkRule(rules[i]);
      };
      function walkSheet(sheet) {
        if (!sheet || walked.has(sheet)) return;
        let rules;
        try {
          rules = sheet.cssRules;
        } catch (e) {
          // Another origin's sheet cannot be read (nor changed) from here.
          return;
        }
        walked.add(sheet);
        turn(sheet.media);
        for (let i = 0; i < rules.length; i++) walkRule(rules[i]);
      }
      const walkAll = () => {
        const sheets = document.styleSheets;
        for (let i = 0; i < sheets.length; i++) walkSheet(sheets[i]);
      };
      // Rules a page script adds later are turned as they come in.
      const patch = (proto) => {
        const insert = proto && proto.insertRule;
        if (typeof insert !== 'function') return;
        proto.insertRule = function insertRule(rule, index) {
          const at = insert.apply(this, arguments);
          try {
            const added = this.cssRules[at];
            if (added) walkRule(added);
          } catch (e) {
            // The rule is in place as the page asked.
          }
          return at;
        };
      };
      patch(window.CSSStyleSheet && CSSStyleSheet.prototype);
      patch(window.CSSGroupingRule && CSSGroupingRule.prototype);
      // Sheets come with new style and link elements (a linked one once it
      // has loaded) and when a style element's text changes.
      new MutationObserver(walkAll).observe(document, { childList: true, subtree: true, characterData: true });
      document.addEventListener('load', walkAll, true);
      document.addEventListener('DOMContentLoaded', walkAll, true);
    }
    // The shim runs before the document element exists; set it as it appears.
    const setDark = () => {
      const root = document.documentElement;
      if (root) root.style.colorScheme = 'dark';
      return !!root;
    };
    if (!setDark()) {
      const watcher = new MutationObserver(() => {
        if (setDark()) watcher.disconnect();
      });
      watcher.observe(document, { childList: true });
    }
  } catch (e) {
    // The page keeps the built-in behaviour.
  }
})();
