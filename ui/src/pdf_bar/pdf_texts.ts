// The PDF bar's texts and how it writes the zoom level. Pure.
export const PDF_TEXTS = {
  zoom_out: 'Zoom out',
  zoom_in: 'Zoom in',
  print: 'Print',
  reset: 'Reset to actual size',
  level: 'Zoom level',
  unknown_level: '-',
} as const;

/** The zoom factor as a whole percentage ("110%" for 1.1), "-" before the first answer. */
export function zoom_text(zoom: number | null): string {
  return zoom === null ? PDF_TEXTS.unknown_level : `${Math.round(zoom * 100)}%`;
}

export function zoom_label(zoom: number | null): string {
  return zoom === null ? PDF_TEXTS.level : `${PDF_TEXTS.level} ${zoom_text(zoom)}`;
}
