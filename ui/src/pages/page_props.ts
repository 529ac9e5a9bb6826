// What the content area gives every route page.
export interface PageProps {
  tabId: string;
  navigate: (text: string) => void;
  openRoute: (route: string) => void;
}
