// Cosmetic cleanup: what earlier probes and injections left in the page goes.
(() => {
  const probe = window.__parvelloVelmorayProbe;
  if (probe) {
    probe.observer.disconnect();
    delete window.__parvelloVelmorayProbe;
  }
  const cosmetics = window.__parvelloVelmorayCosmetics;
  if (cosmetics) {
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== cosmetics.sheet);
    delete window.__parvelloVelmorayCosmetics;
  }
})()
