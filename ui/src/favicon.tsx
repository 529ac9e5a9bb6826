// A page's favicon, drawn only from http, https and data:image/ addresses,
// with a fallback icon until it loads or when it cannot.
import { useState } from 'preact/hooks';
import type { IconComponent } from './address';

export function is_usable_favicon(favicon: string | null | undefined): favicon is string {
  if (!favicon) return false;
  let url: URL;
  try {
    url = new URL(favicon);
  } catch {
    return false;
  }
  if (url.protocol === 'http:' || url.protocol === 'https:') return true;
  return url.protocol === 'data:' && favicon.startsWith('data:image/');
}

interface FaviconProps {
  favicon: string | null | undefined;
  fallback: IconComponent;
  className?: string;
  size?: number;
}

export function FaviconImage({ favicon, fallback: Fallback, className = '', size = 13 }: FaviconProps) {
  // The state belongs to one favicon value: a new value starts clear at once,
  // before its image can report (a data: image may load before an effect runs).
  const [state, set_state] = useState<{ of: string | null | undefined; loaded: boolean; failed: boolean }>({
    of: favicon,
    loaded: false,
    failed: false,
  });
  const current = state.of === favicon;
  const loaded = current && state.loaded;
  const failed = current && state.failed;

  if (!is_usable_favicon(favicon) || failed) {
    return <Fallback class={className} size={size} strokeWidth={2} />;
  }
  return (
    <span class={`tab-favicon-wrap${loaded ? ' is-loaded' : ''}`} style={{ width: `${size}px`, height: `${size}px` }}>
      {!loaded && <Fallback class={`${className} tab-favicon-pending`.trim()} size={size} />}
      <img
        class="tab-favicon-img"
        src={favicon}
        alt=""
        width={size}
        height={size}
        aria-hidden="true"
        referrerpolicy="no-referrer"
        draggable={false}
        onLoad={() => set_state({ of: favicon, loaded: true, failed: false })}
        onError={() => set_state({ of: favicon, loaded: false, failed: true })}
      />
    </span>
  );
}
