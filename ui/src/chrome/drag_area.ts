// Whether a press in the chrome region landed on a drag area of the title bar.

export interface ElementLike {
  tagName: string;
  isContentEditable?: boolean;
  hasAttribute(name: string): boolean;
  getAttribute(name: string): string | null;
  parentElement: ElementLike | null;
}

const CONTROL_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const CONTROL_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

export function is_drag_area(start: ElementLike | null): boolean {
  for (let el = start; el; el = el.parentElement) {
    if (el.hasAttribute('data-no-drag')) return false;
    if (CONTROL_TAGS.has(el.tagName.toUpperCase())) return false;
    if (el.isContentEditable) return false;
    const role = el.getAttribute('role');
    if (role && CONTROL_ROLES.has(role)) return false;
  }
  return true;
}
