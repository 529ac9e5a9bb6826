// The control kit: nine thin components that fix the markup and class names
// of the common controls and pass every other property through.
import type { ComponentChildren, JSX } from 'preact';
import { useState } from 'preact/hooks';

// Pass-through properties go to the element unchanged.
type Loose = Record<string, unknown>;

const join = (...parts: (string | undefined | false)[]) => parts.filter(Boolean).join(' ');

export function Tooltip({ text, children }: { text: string; children?: ComponentChildren }) {
  return (
    <span class="mf-tooltip-wrap">
      {children}
      <span class="mf-tooltip" role="tooltip">
        {text}
      </span>
    </span>
  );
}

export type BadgeVariant = 'neutral' | 'accent' | 'success' | 'warning';

export function Badge({ variant = 'neutral', children }: { variant?: BadgeVariant; children?: ComponentChildren }) {
  return <span class={join('mf-badge', `mf-badge-${variant}`)}>{children}</span>;
}

/** "mf-input-" and the label in lower case with spaces as "-", unless an id is given. */
export function field_id(id: string | undefined, label: string | undefined): string | undefined {
  if (id) return id;
  if (label) return `mf-input-${label.toLowerCase().replaceAll(' ', '-')}`;
  return undefined;
}

type InputProps = Loose;

// The label box shared by the text and select fields.
function Field({ className, label, children }: { className: string; label?: string; children: ComponentChildren }) {
  return (
    <label class={`mf-field ${className}`.trim()}>
      {label && <span class="mf-field-label">{label}</span>}
      {children}
    </label>
  );
}

export function TextField({
  class: className = '',
  label,
  hint,
  id,
  ...rest
}: InputProps & { class?: string; label?: string; hint?: string; id?: string }) {
  return (
    <Field className={className} label={label}>
      <input {...(rest as Loose)} class="mf-input" id={field_id(id, label)} />
      {hint && <span class="mf-field-hint">{hint}</span>}
    </Field>
  );
}

type SelectProps = Loose;

export function SelectField({
  class: className = '',
  label,
  id,
  children,
  ...rest
}: SelectProps & { class?: string; label?: string; id?: string; children?: ComponentChildren }) {
  return (
    <Field className={className} label={label}>
      <select {...(rest as Loose)} class="mf-input mf-select" id={id}>
        {children}
      </select>
    </Field>
  );
}

export function Switch({
  checked,
  initial_checked = false,
  disabled = false,
  label,
  on_change,
}: {
  checked?: boolean;
  initial_checked?: boolean;
  disabled?: boolean;
  label?: string;
  on_change?: (checked: boolean) => void;
}) {
  const [own, set_own] = useState(initial_checked);
  const controlled = checked !== undefined;
  const value = controlled ? checked : own;
  return (
    <label class={join('mf-switch', disabled && 'is-disabled')}>
      <input
        type="checkbox"
        checked={value}
        disabled={disabled}
        onChange={(e) => {
          const next = (e.currentTarget as HTMLInputElement).checked;
          if (!controlled) set_own(next);
          else (e.currentTarget as HTMLInputElement).checked = value;
          on_change?.(next);
        }}
      />
      <span class="mf-switch-track">
        <span />
      </span>
      {label && <span>{label}</span>}
    </label>
  );
}

export type AlertVariant = 'info' | 'success' | 'warning';

export function alert_mark(variant: string): string {
  if (variant === 'success') return '✓';
  if (variant === 'warning') return '!';
  return 'i';
}

export function Alert({
  variant = 'info',
  title,
  children,
}: {
  variant?: AlertVariant | string;
  title?: string;
  children?: ComponentChildren;
}) {
  return (
    <aside class={join('mf-alert', `mf-alert-${variant}`)} {...({ role: 'status' } as Loose)}>
      <span class="mf-alert-mark">{alert_mark(variant)}</span>
      <div>
        {title && <strong>{title}</strong>}
        <span>{children}</span>
      </div>
    </aside>
  );
}

export function Divider({ label }: { label?: string }) {
  return <div class="mf-divider">{label && <span>{label}</span>}</div>;
}

export type ButtonVariant = 'solid' | 'outline' | 'quiet';

type ButtonProps = Loose & {
  class?: string;
  variant?: ButtonVariant;
  href?: string;
  children?: ComponentChildren;
};

export function Button({ class: className, variant = 'solid', href, children, ...rest }: ButtonProps) {
  const classes = join('mf-button', `mf-button-${variant}`, className);
  if (href !== undefined) {
    return (
      <a {...(rest as Loose)} href={href} class={classes}>
        {children}
      </a>
    );
  }
  return (
    <button type="button" {...(rest as Loose)} class={classes}>
      {children}
    </button>
  );
}

export function Surface({
  as: Element = 'div',
  class: className,
  children,
}: {
  as?: keyof JSX.IntrinsicElements;
  class?: string;
  children?: ComponentChildren;
}) {
  const Tag = Element as unknown as 'div';
  return <Tag class={join('mf-surface', className)}>{children}</Tag>;
}
