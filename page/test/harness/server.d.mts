import type { Browser, Page } from 'playwright-core';

export const CHROMIUM_ARGS: string[];
export function buildHarness(name: string, outDir: string): Promise<void>;
export function builtSite(name: string, make: (dir: string) => Promise<unknown>): Promise<{ dir: string; release(): Promise<void> }>;
export function builtStudio(): Promise<{ dir: string; release(): Promise<void> }>;
export function serveDir(dir: string): Promise<{ url: string; close(): Promise<void> }>;
export function openHarness(
  name?: string,
  options?: { viewport?: { width: number; height: number } },
): Promise<{ page: Page; errors: Error[]; close(): Promise<void> }>;
export function openStudioSite(): Promise<{ url: string; browser: Browser; close(): Promise<void> }>;
