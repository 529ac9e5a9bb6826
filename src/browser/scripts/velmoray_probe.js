// Cosmetic probe: the class names and ids the document uses, or null when
// nothing changed since the last probe of this document at this address.
//
// One call walks for at most 4 ms and 4000 elements. A walk cut short by
// either budget is kept in the tracker and resumed by the next call, which
// reports everything gathered so far, until the whole document has been
// seen: on a busy machine a call may end after a few elements, and an
// element further down must not stay unseen until the page changes.
(() => {
  if (document.hidden || document.readyState === 'loading' || !document.documentElement) return null;
  let tracker = window.__parvelloVelmorayProbe;
  if (!tracker) {
    tracker = { dirty: true, observer: null, url: '', walk: null };
    tracker.observer = new MutationObserver(() => { tracker.dirty = true; });
    tracker.observer.observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'id'],
    });
    window.__parvelloVelmorayProbe = tracker;
  }
  if (tracker.dirty || tracker.url !== location.href) {
    // A change (or a first probe) starts the walk over from the top.
    tracker.walk = {
      walker: document.createTreeWalker(document.documentElement, NodeFilter.SHOW_ELEMENT),
      classes: new Set(),
      ids: new Set(),
    };
  } else if (!tracker.walk) {
    return null;
  }
  tracker.url = location.href;
  tracker.dirty = false;

  const MAX_ELEMENTS = 4000;
  const MAX_NAMES = 4000;
  const MAX_NAME_LENGTH = 256;
  const { walker, classes, ids } = tracker.walk;
  const deadline = performance.now() + 4;
  let visited = 0;
  let done = false;
  // At least one element per call, so that even a starved page makes progress.
  while (visited < MAX_ELEMENTS && (visited === 0 || performance.now() <= deadline)) {
    // The names are bounded for the whole document: reaching the bound ends the walk.
    if (classes.size + ids.size >= MAX_NAMES) { done = true; break; }
    const element = walker.nextNode();
    if (!element) { done = true; break; }
    visited += 1;
    for (const name of element.classList) {
      if (name.length <= MAX_NAME_LENGTH) classes.add(name);
    }
    const id = element.id;
    if (id && id.length <= MAX_NAME_LENGTH) ids.add(id);
  }
  if (done) tracker.walk = null;
  return { url: location.href, classes: Array.from(classes), ids: Array.from(ids) };
})()
