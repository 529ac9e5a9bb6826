// A page's favicon, drawn only from http, https and data:image/ addresses,
// with a fallback icon until it loads or when it cannot.
import { useEffect, useState } from 'preact/hooks';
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
  const [loaded, set_loaded] = useState(false);
  const [failed, set_failed] = useState(false);
  useEffect(() => {
    set_loaded(false);
    set_failed(false);
  }, [favicon]);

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
        onLoad={() => set_loaded(true)}
        onError={() => set_failed(true)}
      />
    </span>
  );
}
