// The application page's start-up and the end of onboarding. Nothing that reaches outside
// the machine (error reports, analytics, the update and architecture checks) starts before
// the user has answered the Welcome overlay once.
import { detectLocale, i18n, isSupportedLocale } from '../i18n/i18n.svelte';
import { settingsStore } from '../stores/settings.svelte';
import { toastStore } from '../stores/toast.svelte';
import { AnalyticsEvent, trackEvent } from './analytics';
import { initErrorReporting } from './errorReporting';

/** The two checks of the update and architecture banners; neither is awaited. */
export interface StartupChecks {
  runAutoUpdateCheck(): Promise<void> | void;
  checkArchMismatch(): Promise<void> | void;
}

/** Where the Welcome overlay's flag lives. */
export interface WelcomeFlag {
  welcomeShown: boolean;
}

const systemTheme = (): 'dark' | 'light' =>
  typeof window.matchMedia === 'function' &&
  window.matchMedia('(prefers-color-scheme: dark)').matches
    ? 'dark'
    : 'light';

function reportStart(): void {
  initErrorReporting();
  trackEvent(AnalyticsEvent.APP_STARTED, {
    appearance: settingsStore.appearance,
    system_theme: systemTheme(),
    locale: i18n.locale,
  });
}

/** Loads the settings, settles the language, and shows Welcome or starts the checks. */
export async function startUp(welcome: WelcomeFlag, checks: StartupChecks): Promise<void> {
  let settings;
  try {
    settings = await settingsStore.loadSettings();
  } catch (error) {
    console.error('[Settings] Failed to load:', error);
    i18n.locale = detectLocale();
    welcome.welcomeShown = true;
    return;
  }
  if (settings.locale !== '' && isSupportedLocale(settings.locale)) {
    i18n.locale = settings.locale;
  } else {
    const locale = detectLocale();
    i18n.locale = locale;
    settingsStore
      .saveSettings({ ...settings, locale })
      .catch((error) => console.error('[Settings] Failed to save:', error));
  }
  void tellOfUnreadableSettings();
  if (!settings.onboardingCompleted) {
    welcome.welcomeShown = true;
    return;
  }
  reportStart();
  void checks.runAutoUpdateCheck();
  void checks.checkArchMismatch();
}

/** A settings file that could not be read gave the defaults: the user hears of it once. */
async function tellOfUnreadableSettings(): Promise<void> {
  const keptAs = await settingsStore.unreadableFileKeptAs();
  if (!keptAs) return;
  await i18n.ready();
  toastStore.show(i18n.t('settings.unreadableReset', { name: keptAs }), {
    type: 'warning',
    autoDismiss: 0,
  });
}

// Set while an answer is being saved: Enter held down, or Enter and a click, answer once.
let completing = false;

/**
 * Saves the user's two answers with the rest of the settings and closes Welcome. A failed save
 * has shown its error toast: the answers then hold for this session, since asking again would
 * fail the same way. The architecture check waits for the next start. Welcome completes once:
 * a call while an answer is being saved, or once the overlay is gone, does nothing.
 */
export async function completeOnboarding(
  welcome: WelcomeFlag,
  checks: StartupChecks,
  analytics: boolean,
  errorReports: boolean,
): Promise<void> {
  if (completing || !welcome.welcomeShown) return;
  completing = true;
  try {
    await settingsStore.saveSettings({
      ...settingsStore.current,
      analyticsEnabled: analytics,
      errorReportingEnabled: errorReports,
      onboardingCompleted: true,
      locale: i18n.locale,
    });
  } catch (error) {
    console.error('[Settings] Failed to save:', error);
  } finally {
    completing = false;
  }
  welcome.welcomeShown = false;
  reportStart();
  void checks.runAutoUpdateCheck();
}
