// Words typed into a page's field with real keys.

// How many polls in a row a field stays the same without holding the words
// before they are typed again.
const STUCK_POLLS = 30;

// Types `words` with xdotool into the field `selector` of `page` (a DevTools
// session on the page shown in the window), once the field has the
// keyboard: `focus()` clicks it as a user would, at once and again every
// tenth poll while it does not have the keyboard (the chrome may take the
// keyboard back as the address field settles after Enter). Keys that went
// elsewhere meanwhile are typed again into the emptied field once it has
// stopped changing without holding the words (what reaches the field while
// the chrome takes the keyboard is not the suites' subject). `until` is the
// suite's wait, `xdotool` its window tools' (window_tools). A field that is
// no text field (an editable element, a frame holding one) comes with
// `read()`, answering what it holds, and `clear()`, emptying it.
export async function type_into_field({ until, xdotool }, page, selector, words, focus, { read, clear } = {}) {
  const field = `document.querySelector(${JSON.stringify(selector)})`;
  read ??= () => page.eval(`${field}.value`);
  clear ??= () => page.eval(`${field}.value = ''`);
  const type = async () => {
    let polls = 0;
    await until(`${selector} has the keyboard`, async () => {
      const focused = await page.eval(`(document.activeElement === ${field} && document.hasFocus()) || null`);
      if (!focused && polls++ % 10 === 0) await focus();
      return focused;
    });
    xdotool('type', '--delay', 20, words);
  };
  await type();
  let last = null;
  let unchanged = 0;
  await until(`"${words}" typed into ${selector}`, async () => {
    const value = await read();
    if (value === words) return true;
    unchanged = value === last ? unchanged + 1 : 0;
    last = value;
    if (unchanged >= STUCK_POLLS) {
      await clear();
      await type();
      last = null;
      unchanged = 0;
    }
    return null;
  });
}
