import { defineConfig } from 'vitest/config';

// The built interface in Chromium, driven through playwright-core.
export default defineConfig({
  test: {
    include: ['pages/**/*.test.ts'],
    environment: 'node',
    // These bound a hang, not a slow machine: a test holds several waits of
    // up to WAIT_LIMIT_MS (pages/harness.ts), and on two loaded cores a
    // test that passes may take a minute or more.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
