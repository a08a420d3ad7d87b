import { defineConfig } from 'vitest/config';

// End-to-end tests drive a real Chromium (Debian's) or the real host window; the
// machines have two cores, so files run one after another.
export default defineConfig({
  test: {
    include: ['test/e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
    globalSetup: ['test/e2e/global-setup.ts'],
  },
});
