// The downloads shelf's texts.
export const SHELF_TEXTS = {
  chip_title: (name: string, status: string) => `${name} - ${status}`,
  chip_label: (name: string, status: string) => `${name}: ${status}. Show downloads.`,
  dismiss: (name: string) => `Dismiss ${name}`,
  more: (count: number) => `+${count} more`,
} as const;
