// The desktop suites' harness, one module per concern under harness/:
// limits.mjs (waiting), display.mjs (the virtual display, its window manager
// and pictures), servers.mjs (local servers), browser.mjs (the browser as a
// child process), devtools.mjs (its pages over the DevTools protocol),
// windows.mjs (xdotool and xprop), disk.mjs (a small data disk), pdf.mjs
// (test documents), page_boxes.mjs (a page's box on the screen), typing.mjs
// (words typed into a page's field), and suite.mjs (`desktop_suite`, the
// fixture every suite starts from).
export * from './harness/limits.mjs';
export * from './harness/servers.mjs';
export * from './harness/display.mjs';
export * from './harness/browser.mjs';
export * from './harness/devtools.mjs';
export * from './harness/windows.mjs';
export * from './harness/disk.mjs';
export * from './harness/pdf.mjs';
export * from './harness/page_boxes.mjs';
export * from './harness/typing.mjs';
export * from './harness/suite.mjs';
export { encode_png } from './xwd_png.mjs';
