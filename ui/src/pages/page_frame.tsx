// The frame every internal page is drawn in: a header with the icon, title and
// description, the page's own content, and the credit line.
import type { ComponentChildren } from 'preact';
import type { IconComponent } from '../address';

export const CREDIT_LINE = 'Parvello - an Tabrinhold browser';

export function CreditLine() {
  return <p class="ip-credit">{CREDIT_LINE}</p>;
}

export function PageFrame({
  icon: Icon,
  title,
  description,
  wide = false,
  className,
  children,
}: {
  icon?: IconComponent;
  title: string;
  description?: ComponentChildren;
  wide?: boolean;
  className?: string;
  children?: ComponentChildren;
}) {
  return (
    <div class={`ip-page${className ? ` ${className}` : ''}`}>
      <div class={`ip-page-inner${wide ? ' ip-page-inner-wide' : ''}`}>
        <header class="ip-header">
          <h1 class="ip-title">
            {Icon && <Icon size={20} strokeWidth={2} class="ip-title-icon" aria-hidden="true" />}
            {title}
          </h1>
          {description !== undefined && <p class="ip-description">{description}</p>}
        </header>
        {children}
        <CreditLine />
      </div>
    </div>
  );
}
