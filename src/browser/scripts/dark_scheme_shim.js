// Injected into the main frame of private windows only: every colour-scheme
// media query answers "dark", and form controls take their dark look.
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
