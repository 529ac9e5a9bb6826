// One row of a Settings card: an optional icon, the label, an optional hint,
// why the row's last change was not kept, and the row's controls.
import type { ComponentChildren } from 'preact';
import { HardDrive } from 'lucide-preact';
import { SETTINGS_TEXTS as T } from './texts';

export function Row({
  icon,
  label,
  hint,
  unsaved = null,
  children,
}: {
  icon?: ComponentChildren;
  label: ComponentChildren;
  hint?: ComponentChildren;
  /** Why the row's last change could not be saved; its control shows the stored value. */
  unsaved?: string | null;
  children?: ComponentChildren;
}) {
  return (
    <div class="ip-row">
      <div class="ip-row-text">
        <span class="ip-row-label">
          {icon && (
            <span class="ip-row-icon" aria-hidden="true">
              {icon}
            </span>
          )}
          {label}
        </span>
        {hint !== undefined && hint !== null && <p class="ip-row-hint">{hint}</p>}
        {unsaved !== null && (
          <p class="ip-row-hint ip-row-unsaved" role="alert">
            <HardDrive class="ip-row-unsaved-icon" size={12} aria-hidden="true" />
            <strong>{T.unsaved}</strong>
            {unsaved}
          </p>
        )}
      </div>
      {children && <div class="ip-row-actions">{children}</div>}
    </div>
  );
}
