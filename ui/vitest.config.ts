import { defineConfig } from 'vitest/config';

// Pure logic: no browser, no DOM.
export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
