import { Component, type ReactNode } from 'react';

interface RegionBoundaryProps {
  /** Names the region in the console report. */
  region: string;
  /** Shown instead of the region once it has failed; nothing by default. */
  fallback?: ReactNode;
  children?: ReactNode;
}

/**
 * Keeps a render failure inside one region of the page: without it the whole page unmounts and
 * leaves a frameless window with no top bar and no way to close it.
 */
export class RegionBoundary extends Component<RegionBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(`The ${this.props.region} failed to render.`, error);
  }

  render() {
    return this.state.failed ? (this.props.fallback ?? null) : this.props.children;
  }
}
