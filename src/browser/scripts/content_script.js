// Injected into the main frame of every content page before the page's own
// scripts. It asks the browser for actions by navigating to shortcut URLs,
// reports facts about the page as web messages, and draws the autofill
// popover. Everything it does catches its own failures: a page that breaks
// our assumptions loses a report, never its own function.
//
// The backend fills the three placeholders below before injection; the build
// has already put the key table in place.
(() => {
  'use strict';

  const token = "__PARVELLO_SHORTCUT_TOKEN__";
  const scheme = "__PARVELLO_SHORTCUT_SCHEME__";
  let autofillEnabled = __PARVELLO_AUTOFILL_ENABLED__;

  // Taken before any page script runs, so the page cannot swap them for its own.
  const nativeOpen = window.open;
  const now = Date.now.bind(Date);
  const reflectApply = Reflect.apply;
  const stopNow = Event.prototype.stopImmediatePropagation;
  const startsWith = String.prototype.startsWith;
  const getter = (type, name) => {
    try {
      const descriptor = type && Object.getOwnPropertyDescriptor(type.prototype, name);
      return descriptor ? descriptor.get : null;
    } catch (e) {
      return null;
    }
  };
  const destinationOf = getter(window.NavigateEvent, 'destination');
  const urlOf = getter(window.NavigationDestination, 'url');
  const isTop = (() => {
    try {
      return window.top === window.self;
    } catch (e) {
      return false;
    }
  })();

  const GESTURE_WINDOW_MS = 5000;
  const GESTURE_EVENTS = ['pointerdown', 'mousedown', 'keydown', 'touchend'];
  const MAX_LINK = 2048;
  const MAX_SELECTION = 240;
  const MAX_FIELDS = 64;
  const MAX_FIELD_NAME = 120;
  const MAX_ROWS = 4;
  const POPOVER_OFFSET = 6;
  const POPOVER_MARGIN = 8;
  const POPOVER_HIDE_DELAY_MS = 120;
  const LOGIN_REPEAT_MS = 1500;
  const MAX_TITLE = 160;
  const MAX_USERNAME = 512;
  const MAX_PASSWORD = 4096;

  // The browser's key table, the rows the chrome reads too; the build writes
  // it in (ui/src/chrome/key_table.json), so the two cannot differ.
  const KEY_TABLE = __PARVELLO_KEY_TABLE__;
  const PLAIN_KEYS = new Map(Object.entries(KEY_TABLE.plain));
  const ALT_KEYS = new Map(Object.entries(KEY_TABLE.alt));
  const SHIFT_KEYS = new Map(Object.entries(KEY_TABLE.ctrl_shift));
  const CTRL_KEYS = new Map(Object.entries(KEY_TABLE.ctrl));
  // Keys a page may use for itself (Ctrl+H is replace in many editors): the
  // page has them first, and the browser acts on those the page leaves
  // uncancelled, as the engine reports them back unhandled.
  const PAGE_FIRST = new Set(KEY_TABLE.page_first);
  // The keys no page may take, taken here before the page sees them: Ctrl+W
  // and those that say where the keys typed after them go (`keys_after`),
  // but for the ones a page may use. Every other key of the table (Escape,
  // Ctrl+S, Ctrl+P, the zoom keys, F11, F12, ...) reaches the page first.
  const TAKEN_FIRST = new Set(
    [...Object.keys(KEY_TABLE.keys_after), 'close-tab'].filter((intent) => !PAGE_FIRST.has(intent)));

  const FIELD_KINDS = new Map([
    ['given-name', 'name'], ['additional-name', 'name'], ['family-name', 'name'],
    ['name', 'name'], ['username', 'username'], ['nickname', 'name'],
    ['email', 'email'], ['tel', 'phone'], ['tel-national', 'phone'],
    ['street-address', 'address'], ['address-line1', 'address'], ['address-line2', 'address'],
    ['address-line3', 'address'], ['address-level1', 'address'], ['address-level2', 'address'],
    ['address-level3', 'address'], ['address-level4', 'address'], ['postal-code', 'postal'],
    ['country', 'country'], ['country-name', 'country'], ['organization', 'organization'],
    ['organization-title', 'jobtitle'], ['cc-name', 'ccname'], ['cc-number', 'ccnumber'],
    ['cc-exp', 'ccexp'], ['cc-exp-month', 'ccexp'], ['cc-exp-year', 'ccexp'],
    ['cc-csc', 'cccsc'], ['bday', 'birthday'], ['url', 'url'],
  ]);
  const TYPE_KINDS = new Map([
    ['email', 'email'], ['tel', 'phone'], ['url', 'url'], ['password', 'password'],
  ]);
  // First match wins, so the order matters ("username" before "name").
  const GUESSES = [
    ['email', 'email'], ['e-mail', 'email'], ['phone', 'phone'], ['tel', 'phone'],
    ['mobile', 'phone'], ['first name', 'name'], ['last name', 'name'], ['full name', 'name'],
    ['given-name', 'name'], ['family-name', 'name'], ['username', 'username'],
    ['user name', 'username'], ['name', 'name'], ['address', 'address'], ['street', 'address'],
    ['city', 'address'], ['state', 'address'], ['province', 'address'], ['region', 'address'],
    ['zip', 'postal'], ['postal', 'postal'], ['postcode', 'postal'], ['country', 'country'],
    ['company', 'organization'], ['organization', 'organization'], ['login', 'username'],
    ['card number', 'ccnumber'], ['cc-number', 'ccnumber'], ['cvv', 'cccsc'], ['cvc', 'cccsc'],
    ['security code', 'cccsc'], ['expiry', 'ccexp'], ['expiration', 'ccexp'], ['exp date', 'ccexp'],
  ];
  const UNFILLABLE_TYPES = new Set([
    'hidden', 'submit', 'button', 'reset', 'image', 'file', 'checkbox', 'radio', 'range',
    'color', 'search',
  ]);
  const LOGIN_WORDS = /^(sign[ -]?in|log[ -]?in|continue|next)$/i;

  // Page state, one set per document.
  let lastIcon = '';
  let lastUrl = String(location.href);
  let lastAutofill = '';
  let lastGesture = 0;
  let fillCounter = 0;
  let popHost = null;
  let popRoot = null;
  let popOpen = false;
  let anchored = null;
  let candidates = [];
  let locked = false;
  // What the vault's last answer in this document said: null before the
  // first, true when no unlock on this device could help (no credential
  // store, signed out, not paired), false otherwise. Until an answer says
  // the vault can be used, the popover waits for it instead of flashing up.
  let cannotUnlock = null;
  let lastPassword = null;
  let lastPasswordAt = 0;

  // Intents ------------------------------------------------------------------

  function intentFor(event) {
    const intent = tableIntent(event);
    return intent && TAKEN_FIRST.has(intent) ? intent : null;
  }

  function tableIntent(event) {
    const ctrl = event.ctrlKey;
    const meta = event.metaKey;
    const alt = event.altKey;
    const shift = event.shiftKey;
    const key = String(event.key);
    if (!ctrl && !meta && !alt) return PLAIN_KEYS.get(key) || null;
    if (alt && !ctrl && !meta) return ALT_KEYS.get(key) || null;
    if ((!ctrl && !meta) || alt) return null;
    if (key === 'Tab') return shift ? 'prev-tab' : 'next-tab';
    const lower = key.toLowerCase();
    if (ctrl && meta && !shift && lower === 'f') return 'toggle-fullscreen';
    if (shift) return SHIFT_KEYS.get(lower) || null;
    return CTRL_KEYS.get(lower) || null;
  }

  function contextIntent() {
    return 'context';
  }

  function shortcutUrl(intent) {
    return scheme + '://' + token + '/' + intent;
  }

  function go(url) {
    try {
      window.location.href = url;
    } catch (e) {
      // A navigation the document refuses is lost, not the page.
    }
  }

  // The first `count` characters of `text`: a cut never splits a surrogate
  // pair, whose lone half encodeURIComponent refuses.
  function firstChars(text, count) {
    let end = 0;
    for (let taken = 0; taken < count && end < text.length; taken++) {
      const unit = text.charCodeAt(end);
      const pair = unit >= 0xd800 && unit <= 0xdbff && end + 1 < text.length &&
        (text.charCodeAt(end + 1) & 0xfc00) === 0xdc00;
      end += pair ? 2 : 1;
    }
    return text.slice(0, end);
  }

  function closestLink(target) {
    if (!target || typeof target.closest !== 'function') return null;
    const link = target.closest('a[href]');
    return link && typeof link.href === 'string' ? link : null;
  }

  // Only real input counts: a page must not close, print or save itself by
  // dispatching a fake key press, nor open our menu or reset the popup gate.
  function onShortcutKey(event) {
    if (!event.isTrusted) return;
    const intent = intentFor(event);
    if (!intent) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    go(shortcutUrl(intent));
  }

  // A field the user can type into: there the engine's own menu request
  // carries its edit actions (Cut, Copy, Paste, Select all) to the browser.
  const NOT_TYPED_INTO = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset',
    'submit'];
  function isTextField(target) {
    if (!target || target.nodeType !== 1) return false;
    if (target.isContentEditable) return true;
    const tag = target.tagName;
    if (tag !== 'INPUT' && tag !== 'TEXTAREA') return false;
    if (target.disabled || target.readOnly) return false;
    return tag === 'TEXTAREA' || !NOT_TYPED_INTO.includes(String(target.type).toLowerCase());
  }

  function onContextMenu(event) {
    if (!event.isTrusted) return;
    try {
      if (isTextField(event.target)) return;
    } catch (e) {
      // Taken as any other spot.
    }
    event.preventDefault();
    const params = [];
    try {
      const link = closestLink(event.target);
      if (link && link.href) {
        params.push('link=' + encodeURIComponent(link.href.slice(0, MAX_LINK)));
      }
      const selection = window.getSelection ? String(window.getSelection() || '') : '';
      if (selection.trim()) {
        params.push('text=' + encodeURIComponent(firstChars(selection, MAX_SELECTION)));
      }
    } catch (e) {
      // The menu still opens, without the part we could not read.
    }
    go(shortcutUrl(contextIntent()) + (params.length ? '?' + params.join('&') : ''));
  }

  function onLinkClick(event) {
    if (!event.isTrusted || event.defaultPrevented || event.button !== 0) return;
    if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    const link = closestLink(event.target);
    if (!link) return;
    if (String(link.getAttribute('target') || '').toLowerCase() !== '_blank') return;
    const href = link.href;
    if (!/^https?:/i.test(href)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    try {
      reflectApply(nativeOpen, window,
        [shortcutUrl('open-link') + '?url=' + encodeURIComponent(href), '_blank', 'noopener']);
    } catch (e) {
      // Nothing opens; the page goes on.
    }
  }

  // The page must never learn the token, or it could make up intents itself:
  // our own navigations are hidden from the page's navigation listeners.
  function hideOwnNavigation(event) {
    try {
      const url = reflectApply(urlOf, reflectApply(destinationOf, event, []), []);
      if (reflectApply(startsWith, String(url), [scheme + '://' + token + '/'])) {
        reflectApply(stopNow, event, []);
      }
    } catch (e) {
      // Not a navigation we can read; the page sees it as usual.
    }
  }

  function onGesture(event) {
    // Escape only dismisses: it is no gesture, as for the engine.
    if (event.type === 'keydown' && event.key === 'Escape') return;
    if (event.isTrusted) lastGesture = now();
  }

  function gatedOpen(...args) {
    if (now() - lastGesture > GESTURE_WINDOW_MS) return null;
    return reflectApply(nativeOpen, window, args);
  }

  // Reports ------------------------------------------------------------------

  function report(kind, value) {
    try {
      const text = JSON.stringify({ kind: kind, value: String(value) });
      const bridge = window.chrome && window.chrome.webview;
      if (bridge && typeof bridge.postMessage === 'function') {
        bridge.postMessage(text);
        return;
      }
      if (kind !== 'credential-submit') return;
      const handlers = window.webkit && window.webkit.messageHandlers;
      const handler = handlers && handlers.parvelloCredentials;
      if (handler && typeof handler.postMessage === 'function') handler.postMessage(text);
    } catch (e) {
      // A report that cannot leave is dropped.
    }
  }

  function reportIcon() {
    let href = '';
    try {
      if (!isTop) return;
      const links = document.querySelectorAll("link[rel~='icon'], link[rel~='shortcut']");
      for (const link of links) {
        if (String(link.getAttribute('rel') || '').toLowerCase().includes('icon')) {
          href = String(link.href || '');
          break;
        }
      }
      const origin = String(location.origin);
      if (!href && origin.startsWith('http')) href = origin + '/favicon.ico';
    } catch (e) {
      return;
    }
    if (!href || href === lastIcon) return;
    lastIcon = href;
    report('icon', href);
  }

  function reportAddress() {
    if (!isTop) return;
    const href = String(location.href);
    if (href === lastUrl) return;
    lastUrl = href;
    report('url', href);
  }

  // Autofill detection ---------------------------------------------------------

  function fieldType(field) {
    return String(field.getAttribute('type') || 'text').toLowerCase();
  }

  function isFillable(field) {
    if (!field || typeof field.tagName !== 'string') return false;
    const tag = field.tagName.toLowerCase();
    if (tag !== 'input' && tag !== 'textarea' && tag !== 'select') return false;
    if (field.disabled || field.readOnly) return false;
    return !UNFILLABLE_TYPES.has(fieldType(field));
  }

  function autocompleteKind(field) {
    const value = String(field.getAttribute('autocomplete') || '').toLowerCase().trim();
    if (!value) return null;
    const tokens = value.split(/\s+/);
    for (let i = tokens.length - 1; i >= 0; i--) {
      const kind = FIELD_KINDS.get(tokens[i]);
      if (kind) return kind;
    }
    return null;
  }

  function guessedKind(field) {
    const byType = TYPE_KINDS.get(fieldType(field));
    if (byType) return byType;
    const haystack = ['name', 'id', 'placeholder', 'aria-label']
      .map((attribute) => field.getAttribute(attribute) || '')
      .join(' ')
      .toLowerCase();
    if (!haystack.trim()) return null;
    for (const [pattern, kind] of GUESSES) {
      if (haystack.includes(pattern)) return kind;
    }
    return null;
  }

  function autofillKind(field) {
    return autocompleteKind(field) || guessedKind(field);
  }

  function detectFields() {
    const fields = [];
    try {
      for (const field of document.querySelectorAll('input, textarea, select')) {
        if (!isFillable(field)) continue;
        const kind = autofillKind(field);
        if (!kind) continue;
        const name = String(field.getAttribute('name') || field.getAttribute('id') || '');
        fields.push({ kind: kind, type: fieldType(field), name: name.slice(0, MAX_FIELD_NAME) });
        if (fields.length >= MAX_FIELDS) break;
      }
    } catch (e) {
      return [];
    }
    return fields;
  }

  function reportAutofill() {
    if (!autofillEnabled || !isTop) return;
    let text;
    try {
      text = JSON.stringify(detectFields());
    } catch (e) {
      return;
    }
    if (text === lastAutofill) return;
    lastAutofill = text;
    report('autofill', text);
  }

  // Popover --------------------------------------------------------------------

  const POPOVER_STYLE = `
    .card { position: absolute; pointer-events: auto; box-sizing: border-box;
      min-width: 200px; max-width: 320px; width: max-content; padding: 10px;
      border-radius: 12px; background: rgba(255, 255, 255, 0.94);
      color: #1d1d1f; border: 1px solid rgba(0, 0, 0, 0.1);
      box-shadow: 0 8px 28px rgba(0, 0, 0, 0.18);
      font: 13px/1.35 system-ui, sans-serif; backdrop-filter: blur(12px); }
    .head { display: flex; align-items: center; justify-content: space-between;
      gap: 8px; margin-bottom: 6px; font-weight: 600; }
    .badge, .tag { border-radius: 999px; padding: 1px 8px; font-size: 11px;
      background: rgba(0, 0, 0, 0.07); white-space: nowrap; }
    .row { display: flex; align-items: center; justify-content: space-between;
      gap: 8px; width: 100%; padding: 6px 8px; border: 0; border-radius: 8px;
      background: transparent; color: inherit; font: inherit; text-align: left; }
    button.row { cursor: pointer; }
    button.row:hover, button.row:focus-visible { background: rgba(0, 0, 0, 0.06); }
    .label { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .note { margin-top: 6px; font-size: 12px; opacity: 0.7; }
    @media (prefers-color-scheme: dark) {
      .card { background: rgba(36, 36, 40, 0.94); color: #f2f2f7;
        border-color: rgba(255, 255, 255, 0.12); }
      .badge, .tag { background: rgba(255, 255, 255, 0.12); }
      button.row:hover, button.row:focus-visible { background: rgba(255, 255, 255, 0.1); }
    }`;

  function popoverRoot() {
    if (popRoot) return popRoot;
    popHost = document.createElement('div');
    popHost.setAttribute('style',
      'position:fixed;inset:0;pointer-events:none;z-index:2147483647');
    popRoot = popHost.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = POPOVER_STYLE;
    popRoot.appendChild(style);
    return popRoot;
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function row(label, tag, asButton) {
    const node = element(asButton ? 'button' : 'div', 'row');
    if (asButton) node.type = 'button';
    node.appendChild(element('span', 'label', label));
    node.appendChild(element('span', 'tag', tag));
    return node;
  }

  function removeCard() {
    if (!popRoot) return;
    for (const card of Array.from(popRoot.querySelectorAll('.card'))) card.remove();
  }

  const CONTROLS = "button, input[type='submit'], input[type='image'], input[type='button'], " +
    "input[type='reset'], [role='button']";

  function isSubmitControl(node) {
    const type = String(node.type || '').toLowerCase();
    if (type === 'submit' || type === 'image') return true;
    const text = String(node.textContent || node.value || node.getAttribute('aria-label') || '').trim();
    return LOGIN_WORDS.test(text);
  }

  // The element's children as they are shown: an open shadow root's instead
  // of the host's own, a slot's assigned elements in its place.
  function shownChildren(node) {
    if (node.shadowRoot) return Array.from(node.shadowRoot.children);
    if (node.localName === 'slot' && typeof node.assignedElements === 'function') {
      const assigned = node.assignedElements({ flatten: true });
      if (assigned.length) return assigned;
    }
    return Array.from(node.children);
  }

  // The elements below `root` in reading order, through open shadow roots.
  function inReadingOrder(root) {
    const out = [];
    const stack = shownChildren(root).reverse();
    while (stack.length) {
      const node = stack.pop();
      out.push(node);
      stack.push(...shownChildren(node).reverse());
    }
    return out;
  }

  function composedParent(node) {
    if (node.parentElement) return node.parentElement;
    const root = node.getRootNode && node.getRootNode();
    return root && root.host ? root.host : null;
  }

  // Where the field's sign-in controls sit: its form, else the nearest
  // element around it that also holds the first control after it.
  function controlRegion(field, form) {
    if (form) return form;
    const order = inReadingOrder(document.body || document.documentElement);
    const next = order.slice(order.indexOf(field) + 1).find((n) => n.matches(CONTROLS));
    if (!next) return null;
    const around = new Set();
    for (let node = composedParent(next); node; node = composedParent(node)) around.add(node);
    for (let node = composedParent(field); node; node = composedParent(node)) {
      if (around.has(node)) return node;
    }
    return null;
  }

  // The controls the card must leave free: every one that submits the form
  // (also one outside it tied by form=) or reads as signing in, and every
  // control after the password field (or the field, in a form without one)
  // in the form's reading order, shadow roots included.
  function signInControlsOf(field, form) {
    const region = controlRegion(field, form);
    if (!region) return [];
    const order = inReadingOrder(region);
    const password = order.find((n) => n.localName === 'input' && String(n.type).toLowerCase() === 'password');
    const from = order.indexOf(password || field);
    const controls = new Set(order.filter((n, i) => n.matches(CONTROLS) && (i > from || isSubmitControl(n))));
    if (form) {
      for (const node of Array.from(form.elements)) {
        if (node.matches(CONTROLS) && isSubmitControl(node)) controls.add(node);
      }
    }
    return Array.from(controls);
  }

  function boxOf(node) {
    const r = node.getBoundingClientRect();
    return r.width > 0 || r.height > 0 ? r : null;
  }

  function overlaps(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  // Where the card goes: under the field when that covers nothing of its
  // form, else over it, beside it, or past the form's edges, each kept inside
  // the viewport. The focused field and the form's sign-in controls are
  // never covered; the form's other fields only when nothing else is free.
  // Null when every spot would cover the field or a sign-in control.
  function cardSpot(field, width, height) {
    const rect = field.getBoundingClientRect();
    const form = field.form || (typeof field.closest === 'function' ? field.closest('form') : null);
    const keepClear = [rect].concat(signInControlsOf(field, form).map(boxOf).filter(Boolean));
    const rather = form ? Array.from(form.querySelectorAll('input, textarea, select'))
      .filter((node) => node !== field).map(boxOf).filter(Boolean) : [];
    const formBox = form ? boxOf(form) : null;
    const viewWidth = window.innerWidth;
    const viewHeight = window.innerHeight;
    const spots = [
      [rect.left, rect.bottom + POPOVER_OFFSET],
      [rect.left, rect.top - height - POPOVER_OFFSET],
      [rect.right + POPOVER_OFFSET, rect.top],
      [rect.left - width - POPOVER_OFFSET, rect.top],
    ];
    const around = formBox ? [formBox].concat(keepClear) : keepClear;
    const lowest = Math.max(...around.map((r) => r.bottom));
    const highest = Math.min(...around.map((r) => r.top));
    const rightmost = Math.max(...around.map((r) => r.right));
    const leftmost = Math.min(...around.map((r) => r.left));
    spots.push([rect.left, lowest + POPOVER_OFFSET], [rect.left, highest - height - POPOVER_OFFSET],
      [rightmost + POPOVER_OFFSET, rect.top], [leftmost - width - POPOVER_OFFSET, rect.top]);
    const boxes = spots.map(([x, y]) => {
      const left = Math.round(Math.min(Math.max(POPOVER_MARGIN, x),
        Math.max(POPOVER_MARGIN, viewWidth - width - POPOVER_MARGIN)));
      const top = Math.round(Math.min(Math.max(POPOVER_MARGIN, y),
        Math.max(POPOVER_MARGIN, viewHeight - height - POPOVER_MARGIN)));
      return { left, top, right: left + width, bottom: top + height };
    });
    const clearOf = (list) => (box) => list.every((r) => !overlaps(box, r));
    return boxes.find((box) => clearOf(keepClear)(box) && clearOf(rather)(box)) ||
      boxes.find(clearOf(keepClear)) || null;
  }

  function renderAutofill(field) {
    if (!autofillEnabled) return;
    const fields = detectFields();
    if (!fields.length) return;
    const root = popoverRoot();
    if (!popHost.isConnected) document.documentElement.appendChild(popHost);
    removeCard();

    const card = element('div', 'card');
    // Keep focus in the field while the user picks a row.
    card.addEventListener('mousedown', (event) => event.preventDefault());
    const head = element('div', 'head');
    head.appendChild(element('span', 'title', 'Parvello Autofill'));
    head.appendChild(element('span', 'badge',
      fields.length + (fields.length === 1 ? ' field' : ' fields')));
    card.appendChild(head);

    let note;
    if (candidates.length) {
      for (const candidate of candidates.slice(0, MAX_ROWS)) {
        const c = candidate || {};
        const button = row(String(c.title || '') || 'Untitled',
          String(c.username || '') || String(c.itemType || '') || 'login', true);
        button.addEventListener('click', (event) => chooseCandidate(c, event));
        card.appendChild(button);
      }
      note = 'Choose an item to fill this field.';
    } else if (locked) {
      card.appendChild(row('Your vault is locked', 'unlock to fill', false));
      note = 'Unlock Murzen to fill this field.';
    } else {
      for (const f of fields.slice(0, MAX_ROWS)) card.appendChild(row(f.name || f.type, f.kind, false));
      note = 'No saved login for this site.';
    }
    card.appendChild(element('div', 'note', note));
    root.appendChild(card);

    try {
      const cardRect = card.getBoundingClientRect();
      const spot = cardSpot(field, cardRect.width, cardRect.height);
      if (!spot) {
        // No room that leaves the field and its form's buttons free.
        card.remove();
        popOpen = false;
        return;
      }
      card.style.top = spot.top + 'px';
      card.style.left = spot.left + 'px';
    } catch (e) {
      // Placement is best effort.
    }
    popOpen = true;
  }

  function showAutofill(field) {
    if (!autofillEnabled || !detectFields().length) return;
    anchored = field;
    if (cannotUnlock === false) renderAutofill(field);
    report('vault-pick', JSON.stringify({ request: 'candidates', host: String(location.hostname) }));
  }

  function hideAutofill() {
    removeCard();
    popOpen = false;
    anchored = null;
    candidates = [];
    locked = false;
  }

  function markFillTarget(field) {
    fillCounter += 1;
    const name = 'data-parvello-fill-' + fillCounter;
    field.setAttribute(name, '1');
    return '[' + name + ']';
  }

  function chooseCandidate(candidate, event) {
    if (!event.isTrusted || !anchored) return;
    try {
      const kind = autofillKind(anchored);
      let wanted = kind === 'username' || kind === 'email' ? 'username' : 'password';
      const kinds = Array.isArray(candidate.fieldKinds) ? candidate.fieldKinds.map(String) : [];
      if (kinds.length && !kinds.includes(wanted)) {
        wanted = kinds.includes('password') ? 'password' : kinds[0];
      }
      const selector = markFillTarget(anchored);
      report('vault-pick', JSON.stringify({
        request: 'fill', itemId: candidate.id, field: wanted, selector: selector,
      }));
    } catch (e) {
      // Nothing is filled.
    }
    hideAutofill();
  }

  function onFocusIn(event) {
    if (!autofillEnabled) return;
    const target = event.target;
    if (isFillable(target) && autofillKind(target)) {
      showAutofill(target);
      reportAutofill();
    } else {
      hideAutofill();
    }
  }

  function onFocusOut() {
    const field = anchored;
    setTimeout(() => {
      // Focus that moved on to another field has anchored the popover there.
      if (anchored === field && document.activeElement !== field) hideAutofill();
    }, POPOVER_HIDE_DELAY_MS);
  }

  function onPopoverKey(event) {
    if (popOpen && event.key === 'Escape') hideAutofill();
  }

  function hideOnMove() {
    if (popOpen) hideAutofill();
  }

  // Fill -----------------------------------------------------------------------

  function fill(selector, value) {
    try {
      const field = document.querySelector(String(selector));
      if (!field || !isFillable(field)) return false;
      const rect = field.getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) return false;
      field.focus();
      field.value = String(value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    } catch (e) {
      return false;
    }
  }

  function setAutofill(on) {
    autofillEnabled = !!on;
    if (!autofillEnabled) {
      hideAutofill();
      lastAutofill = '';
    }
  }

  function setCandidates(list, isLocked, noUnlockHere) {
    candidates = Array.isArray(list) ? list : [];
    locked = !!isLocked;
    cannotUnlock = !!noUnlockHere;
    if (cannotUnlock) {
      // Nothing here could fill the field: no popover to get in the way.
      removeCard();
      popOpen = false;
    } else if (anchored) {
      renderAutofill(anchored);
    }
  }

  // Login capture ----------------------------------------------------------------

  function offerCredential(root) {
    if (!autofillEnabled || !isTop || !root || typeof root.querySelector !== 'function') return;
    try {
      const password = root.querySelector(
        "input[type='password']:not([autocomplete='new-password'])");
      if (!password || !password.value) return;
      const at = now();
      if (password === lastPassword && at - lastPasswordAt < LOGIN_REPEAT_MS) return;
      lastPassword = password;
      lastPasswordAt = at;
      const user = root.querySelector(
        "input[autocomplete='username'], input[type='email'], input[name*='user' i], " +
        "input[name*='email' i], input[type='text']");
      report('credential-submit', JSON.stringify({
        title: String(document.title || location.hostname).slice(0, MAX_TITLE),
        username: user ? String(user.value || '').slice(0, MAX_USERNAME) : '',
        password: String(password.value).slice(0, MAX_PASSWORD),
      }));
    } catch (e) {
      // No offer this time.
    }
  }

  function onSubmit(event) {
    if (event.isTrusted) offerCredential(event.target);
  }

  function onLoginClick(event) {
    if (!event.isTrusted || event.button !== 0) return;
    const target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    const button = target.closest("button,input[type='submit'],[role='button']");
    if (!button) return;
    const type = String(button.type || '').toLowerCase();
    const text = String(button.textContent || button.value ||
      button.getAttribute('aria-label') || '').trim();
    if (type !== 'submit' && !LOGIN_WORDS.test(text)) return;
    offerCredential(button.form || button.closest('form') || document);
  }

  function onLoginKey(event) {
    if (!event.isTrusted || event.key !== 'Enter') return;
    const target = event.target;
    if (!target || String(target.tagName).toLowerCase() !== 'input') return;
    offerCredential(target.form || document);
  }

  // Globals for the backend: fixed for the life of the document.
  function defineGlobal(name, value) {
    try {
      Object.defineProperty(window, name, {
        value: value, writable: false, configurable: false, enumerable: false,
      });
    } catch (e) {
      // Already defined in this document.
    }
  }
  defineGlobal('__parvelloFill', fill);
  defineGlobal('__parvelloSetAutofill', setAutofill);
  defineGlobal('__parvelloCandidates', setCandidates);

  try {
    window.open = gatedOpen;
  } catch (e) {
    // A page world that forbids it keeps its own window.open.
  }

  const capture = true;
  try {
    if (window.navigation && destinationOf && urlOf) {
      window.navigation.addEventListener('navigate', hideOwnNavigation);
    }
  } catch (e) {
    // No navigation interface, nothing to hide.
  }
  window.addEventListener('keydown', onShortcutKey, capture);
  window.addEventListener('click', onLinkClick, capture);
  window.addEventListener('contextmenu', onContextMenu, capture);
  for (const type of GESTURE_EVENTS) window.addEventListener(type, onGesture, capture);
  for (const type of ['DOMContentLoaded', 'load']) {
    window.addEventListener(type, () => {
      reportIcon();
      reportAutofill();
    }, capture);
  }
  window.addEventListener('hashchange', reportAddress, capture);
  window.addEventListener('popstate', reportAddress, capture);
  window.addEventListener('scroll', hideOnMove, capture);
  window.addEventListener('resize', hideOnMove, capture);
  window.addEventListener('keydown', onPopoverKey, capture);
  window.addEventListener('submit', onSubmit, capture);
  window.addEventListener('click', onLoginClick, capture);
  window.addEventListener('keydown', onLoginKey, capture);
  document.addEventListener('focusin', onFocusIn, capture);
  document.addEventListener('focusout', onFocusOut, capture);

  reportIcon();
  reportAutofill();
})();
