// Under WebDriver automation only, the stores are reachable from test scripts, so end-to-end
// tests drive the real page through the same operations the screens call.
import { AnalyticsEvent, trackEvent } from './analytics';
import { nativeCallsPending } from './bridge';
import {
  ensureErrorReporting,
  initErrorReporting,
  reportError,
  stopErrorReporting,
} from './errorReporting';
import { bulkStore } from '../stores/bulk.svelte';
import { compressionStore } from '../stores/compression.svelte';
import { dragDropStore } from '../stores/dragDrop.svelte';
import { editorStore } from '../stores/editor.svelte';
import { probeStore } from '../stores/probe.svelte';
import { quitStore } from '../stores/quit.svelte';
import { screenStore } from '../stores/screen.svelte';
import { i18n } from '../i18n/i18n.svelte';
import { applyAppearance, settingsStore } from '../stores/settings.svelte';
import { toastStore } from '../stores/toast.svelte';
import { updateStore } from '../stores/update.svelte';

export function exposeForAutomation(): void {
  if (!navigator.webdriver) return;
  Object.defineProperty(window, '__QUORVANE_TEST__', {
    value: Object.freeze({
      probeStore,
      screenStore,
      compressionStore,
      dragDropStore,
      editorStore,
      settingsStore,
      toastStore,
      updateStore,
      bulkStore,
      quitStore,
      i18n,
      applyAppearance,
      trackEvent,
      AnalyticsEvent,
      nativeCallsPending,
      errorReporting: Object.freeze({
        initErrorReporting,
        ensureErrorReporting,
        stopErrorReporting,
        reportError,
      }),
    }),
  });
}
