// What the content area gives every route page.
import type { StoredAddress, TypedText } from '../bridge/commands';

export interface PageProps {
  tabId: string;
  /** What the user typed into the page's search box, to this tab as the address field's text is. */
  navigate: (text: TypedText) => void;
  /** An address the browser stored (a bookmark's, a visit's), in this tab; never read as typed text. */
  open: (address: StoredAddress) => void;
  openRoute: (route: string) => void;
}
