// The page's only door to the launcher. The launcher injects `window.__GREYHOLLOWS__` before the page's
// script runs (see README.md beside this file); in an ordinary browser it is absent and every command
// call yields nothing, so the page still renders and runs its flows without the launcher's functions.

export type Unlisten = () => void;
export type EventHandler = (payload: unknown) => void;

/** What the launcher hands a listener: the event's name and its payload. */
export interface HostEventMessage {
  event: string;
  payload: unknown;
}

export interface LauncherHostGlobal {
  invoke?: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen?: (event: string, callback: (message: HostEventMessage) => void) => Promise<Unlisten>;
  openUrl?: (url: string) => Promise<void>;
}

declare global {
  interface Window {
    __GREYHOLLOWS__?: LauncherHostGlobal;
  }
}

export interface NativeBridge {
  /** True when the launcher's command call is present. */
  readonly insideLauncher: boolean;
  /** Calls a launcher command by name; answers undefined when the page runs outside the launcher. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T | undefined>;
  /** Subscribes to a launcher event (the handler gets the payload); null without an event listener. */
  readonly listen: ((event: string, handler: EventHandler) => Promise<Unlisten>) | null;
  /** Hands a web link to the system browser; null when the launcher offers no link opener. */
  readonly openUrl: ((url: string) => Promise<void>) | null;
}

export function connectBridge(host: LauncherHostGlobal | undefined): NativeBridge {
  const invoke = typeof host?.invoke === 'function' ? host.invoke.bind(host) : null;
  const hostListen = typeof host?.listen === 'function' ? host.listen.bind(host) : null;
  const listen = hostListen && ((event: string, handler: EventHandler) => hostListen(event, (message) => handler(message?.payload)));
  const openUrl = typeof host?.openUrl === 'function' ? host.openUrl.bind(host) : null;
  return {
    insideLauncher: invoke !== null,
    invoke: async <T,>(command: string, args: Record<string, unknown> = {}) =>
      invoke ? ((await invoke(command, args)) as T) : undefined,
    listen,
    openUrl,
  };
}

export function connectWindowBridge(): NativeBridge {
  return connectBridge(typeof window === 'undefined' ? undefined : window.__GREYHOLLOWS__);
}
