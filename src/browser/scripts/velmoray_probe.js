// Cosmetic probe: the class names and ids the document uses, or null when
// nothing changed since the last probe of this document at this address.
(() => {
  if (document.hidden || document.readyState === 'loading' || !document.documentElement) return null;
  let tracker = window.__parvelloVelmorayProbe;
  if (!tracker) {
    tracker = { dirty: true, observer: null, url: '' };
    tracker.observer = new MutationObserver(() => { tracker.dirty = true; });
    tracker.observer.observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'id'],
    });
    window.__parvelloVelmorayProbe = tracker;
  }
  if (!tracker.dirty && tracker.url === location.href) return null;
  tracker.url = location.href;
  tracker.dirty = false;

  const MAX_ELEMENTS = 4000;
  const MAX_NAMES = 4000;
  const MAX_NAME_LENGTH = 256;
  const classes = new Set();
  const ids = new Set();
  const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_ELEMENT);
  const deadline = performance.now() + 4;
  let visited = 0;
  while (visited < MAX_ELEMENTS && performance.now() <= deadline && classes.size + ids.size < MAX_NAMES) {
    const element = walker.nextNode();
    if (!element) break;
    visited += 1;
    for (const name of element.classList) {
      if (name.length <= MAX_NAME_LENGTH) classes.add(name);
    }
    const id = element.id;
    if (id && id.length <= MAX_NAME_LENGTH) ids.add(id);
  }
  return { url: location.href, classes: Array.from(classes), ids: Array.from(ids) };
})()
