import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// The build must give exactly the ten files the program embeds: the page, one
// script, one style sheet, two fonts, two marks and the three root icons.
export default defineConfig({
  resolve: {
    alias: {
      '@fonts': fileURLToPath(new URL('./node_modules/.parvello-fonts', import.meta.url)),
    },
  },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: process.env.PARVELLO_UI_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    // Qt 6.4's WebEngine is Chromium 102: scripts and CSS are lowered for it.
    target: 'chrome102',
    cssTarget: 'chrome102',
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        // The one style sheet carries the page's name, like the script.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
