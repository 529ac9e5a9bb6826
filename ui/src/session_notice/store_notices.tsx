// The notices under the toolbar for the files of the data folder that cannot
// be saved (history, recently closed tabs, downloads, site permissions), one per file, in a
// fixed order. The backend tells every window once per failure and again once
// a save succeeds, which clears that file's notice; dismissing one hides it
// until the next failure. The settings and the bookmarks have notices of
// their own.
import { SaveNotice } from './save_notice';
import { SESSION_TEXTS as T } from './texts';

type StoreFileName = keyof typeof T.file_leads;
const FILES = Object.keys(T.file_leads) as StoreFileName[];

export interface StoreNoticesProps {
  /** Why each file cannot be saved, by its name. */
  unsaved: Readonly<Record<string, string>>;
  dismiss(file: string): void;
}

export function StoreNotices({ unsaved, dismiss }: StoreNoticesProps) {
  return (
    <>
      {FILES.map((file) => (
        <SaveNotice
          key={file}
          lead={T.file_leads[file]}
          reason={unsaved[file] ?? null}
          kind={`store-notice store-notice-${file.replace('.json', '')}`}
          dismiss={() => dismiss(file)}
        />
      ))}
    </>
  );
}
