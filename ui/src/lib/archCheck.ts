// The start-up check for a build that does not match the machine's processor, and the
// seven-day snooze of its banner, kept in the page's web storage.
import { links } from './links';
import { invokeCheckArchMismatch, invokeGetNativeDownloadUrl } from './updater';

export const ARCH_DISMISSED_KEY = 'archMismatchDismissedAt';
const SNOOZE_DAYS = 7;
const DAY_MS = 86_400_000;

/** What the architecture banner shows; it is shown while `downloadUrl` is non-empty. */
export interface ArchBannerState {
  downloadUrl: string;
  compiledArch: string;
  nativeArch: string;
}

function snoozed(now: number): boolean {
  const stored = localStorage.getItem(ARCH_DISMISSED_KEY);
  if (!stored) return false;
  // A value that is no number compares false, so the check runs.
  return (now - Number.parseInt(stored, 10)) / DAY_MS < SNOOZE_DAYS;
}

/** The banner's state on a mismatch; null when there is none, it is snoozed or a step fails. */
export async function checkArchMismatch(): Promise<ArchBannerState | null> {
  try {
    if (snoozed(Date.now())) return null;
    const info = await invokeCheckArchMismatch();
    if (!info.mismatch) return null;
    const downloadUrl = await invokeGetNativeDownloadUrl().catch(() => links.archFallback());
    return { downloadUrl, compiledArch: info.compiledArch, nativeArch: info.nativeArch };
  } catch (error) {
    console.warn('[Arch] Check failed:', error);
    return null;
  }
}

/** Snoozes the banner for seven days from now. */
export function rememberArchDismissal(now: number = Date.now()): void {
  try {
    localStorage.setItem(ARCH_DISMISSED_KEY, String(now));
  } catch (error) {
    console.warn('[Arch] Cannot remember the dismissal:', error);
  }
}
