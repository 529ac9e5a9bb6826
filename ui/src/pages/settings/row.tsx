// One row of a Settings card: an optional icon, the label, an optional hint,
// and the row's controls.
import type { ComponentChildren } from 'preact';

export function Row({
  icon,
  label,
  hint,
  children,
}: {
  icon?: ComponentChildren;
  label: ComponentChildren;
  hint?: ComponentChildren;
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
      </div>
      {children && <div class="ip-row-actions">{children}</div>}
    </div>
  );
}
