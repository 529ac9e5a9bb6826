// Cosmetic injection: one constructed sheet hiding the selectors, adopted in
// place of the previous pass's sheet. The backend fills the two insertion
// points with JSON literals: the probed address and the selector list.
(() => {
  if (location.href !== __VELMORAY_URL__) return;
  const previous = window.__parvelloVelmorayCosmetics;
  const selectors = __VELMORAY_SELECTORS__;
  const signature = JSON.stringify(selectors);
  if (previous && previous.signature === signature && document.adoptedStyleSheets.includes(previous.sheet)) return;
  const sheet = new CSSStyleSheet();
  for (const selector of selectors) {
    try {
      sheet.insertRule(selector + '{display:none!important}', sheet.cssRules.length);
    } catch (_) {
      // The engine of the page refused this selector; the others still apply.
    }
  }
  const kept = document.adoptedStyleSheets.filter((s) => !previous || s !== previous.sheet);
  document.adoptedStyleSheets = [...kept, sheet];
  window.__parvelloVelmorayCosmetics = { sheet, signature };
})()
