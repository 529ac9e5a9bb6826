// The frame every internal page is drawn in, its credit line and the empty
// state that lists show when there is nothing in them.
import type { ComponentChildren } from 'preact';
import type { IconComponent } from '../address';
import { CREDIT_LINE } from './page_texts';
import '../styles/internal_pages.css';

export function CreditLine() {
  return <p class="ip-credit">{CREDIT_LINE}</p>;
}

export function IpPage({
  icon: Icon,
  title,
  description,
  wide = false,
  className,
  children,
}: {
  icon?: IconComponent | null;
  title: ComponentChildren;
  description?: ComponentChildren;
  wide?: boolean;
  className?: string;
  children?: ComponentChildren;
}) {
  return (
    <div class={className ? `ip-page ${className}` : 'ip-page'}>
      <div class={wide ? 'ip-page-inner ip-page-inner-wide' : 'ip-page-inner'}>
        <header class="ip-header">
          <h1 class="ip-title">
            {Icon && <Icon class="ip-title-icon" size={20} strokeWidth={2} aria-hidden="true" />}
            {title}
          </h1>
          <p class="ip-description">{description}</p>
        </header>
        {children}
        <CreditLine />
      </div>
    </div>
  );
}

export function IpEmpty({ icon: Icon, title, description }: { icon: IconComponent; title: string; description?: string }) {
  return (
    <div class="ip-empty">
      <span class="ip-empty-mark">
        <Icon size={20} />
      </span>
      <p class="ip-empty-title">{title}</p>
      <p class="ip-empty-text">{description}</p>
    </div>
  );
}
