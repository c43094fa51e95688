import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    globalSetup: ['src/testing/koreanClock.ts'],
    // The first test of a file also pays for its imports; on a loaded machine that alone took 5 s.
    testTimeout: 20_000,
  },
});
