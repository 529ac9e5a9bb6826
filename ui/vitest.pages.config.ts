import { defineConfig } from 'vitest/config';

// The built interface in Chromium, driven through playwright-core.
export default defineConfig({
  test: {
    include: ['pages/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
