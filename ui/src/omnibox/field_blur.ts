// Whether the field's losing the focus ends the editing. Only a move of the
// focus inside the chrome does (Tab, a click on a control): the editing is
// the user's to end. When the window itself loses the keyboard (another
// window was activated, a page opened a popup), the document keeps the field
// as its focused element and gives it back when the window returns, so the
// typed text stays.

/** The document's focused element as the blur is handled. */
export interface FocusState {
  active_element: unknown;
}

export function blur_ends_editing(doc: FocusState, field: unknown): boolean {
  return field === null || doc.active_element !== field;
}
