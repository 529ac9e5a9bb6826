import { defineConfig } from 'vitest/config';

// Pure logic: no browser, no DOM.
export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // A worker runs file after file in one module graph. A fresh process and
    // graph per file cost about forty times the tests themselves, which on
    // two loaded cores ran past the suite's limit. The files share no state:
    // every stub is undone after its test. Processes, not threads: a test
    // sets TZ, which a thread cannot change for itself.
    pool: 'forks',
    isolate: false,
  },
});
