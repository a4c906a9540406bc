import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import tailwindcss from '@tailwindcss/vite';

const require = createRequire(import.meta.url);

// The stylesheet asks for the faces under these fixed paths; the bytes come from the npm font packages.
const fontFiles: Record<string, string> = {
  'fonts/noto-sans-v42-latin-regular.woff2': '@fontsource/noto-sans/files/noto-sans-latin-400-normal.woff2',
  'fonts/noto-sans-v42-latin-500.woff2': '@fontsource/noto-sans/files/noto-sans-latin-500-normal.woff2',
  'fonts/noto-sans-v42-latin-700.woff2': '@fontsource/noto-sans/files/noto-sans-latin-700-normal.woff2',
  'fonts/forum-v19-latin-regular.woff2': '@fontsource/forum/files/forum-latin-400-normal.woff2',
};

function fontAssets(): Plugin {
  return {
    name: 'launcher-font-assets',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const source = fontFiles[(request.url ?? '').replace(/^\//, '').split('?')[0]];
        if (!source) return next();
        response.setHeader('Content-Type', 'font/woff2');
        response.end(readFileSync(require.resolve(source)));
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(fontFiles)) {
        this.emitFile({ type: 'asset', fileName, source: readFileSync(require.resolve(source)) });
      }
    },
  };
}

// The components are written against React's interface; Preact's compatibility layer runs them at a
// fraction of react-dom's size, which keeps the page script small and quick to start.
const preactCompat = {
  'react-dom/client': 'preact/compat/client',
  'react-dom': 'preact/compat',
  react: 'preact/compat',
};

// Test pages only: VITE_SITE_ORIGIN_GLOBAL names a global that holds the site origin at run time
// instead of a built-in one, so that the end-to-end window test (which sets it from the script it
// injects) can serve its site on any free port. The launcher's own page never sets it.
const originGlobal = process.env.VITE_SITE_ORIGIN_GLOBAL;

export default defineConfig({
  plugins: [tailwindcss(), fontAssets()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  resolve: { alias: preactCompat },
  define: originGlobal ? { 'import.meta.env.VITE_SITE_ORIGIN': `globalThis[${JSON.stringify(originGlobal)}]` } : {},
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: 'launcher.html',
      output: {
        entryFileNames: 'assets/launcher-[hash].js',
        assetFileNames: 'assets/launcher-[hash][extname]',
      },
    },
  },
  preview: { port: 4319, strictPort: true },
  test: {
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
