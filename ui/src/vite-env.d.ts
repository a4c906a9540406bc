/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The site origin baked into the page; the launcher's build passes its own built-in origin. */
  readonly VITE_SITE_ORIGIN?: string;
}
