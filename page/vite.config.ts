import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The Qt web view is Chromium 102: build for it, and keep asset names stable so the
// host can embed the folder as resources.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The studio, and the page the command line renders with.
      input: { index: 'index.html', render: 'render.html' },
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
});
