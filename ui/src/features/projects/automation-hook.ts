import {
  EnvironmentProviders,
  Injector,
  inject,
  provideEnvironmentInitializer,
} from '@angular/core';

/** The storage key an end-to-end test sets (to "1") to reach the data layer from its driver. */
export const AUTOMATION_FLAG = 'nodara-e2e-data-layer';

/**
 * True only in a page that a test driver controls (`navigator.webdriver`, which browsers set
 * for WebDriver and DevTools automation and never for a person) and whose storage carries the
 * tests' flag.
 */
export function automationArmed(): boolean {
  try {
    return (
      typeof navigator !== 'undefined' &&
      navigator.webdriver === true &&
      localStorage.getItem(AUTOMATION_FLAG) === '1'
    );
  } catch {
    return false;
  }
}

/**
 * Hands the workspace and project stores to end-to-end tests as `window.__nodaraDataLayer`
 * while their views do not exist. The handle is a chunk of its own that only an armed page
 * loads; any other page never fetches it.
 */
export function provideAutomationHook(): EnvironmentProviders {
  return provideEnvironmentInitializer(() => {
    if (!automationArmed()) return;
    const injector = inject(Injector);
    import('./automation-handle').then(
      (m) => m.exposeDataLayer(injector),
      (e) => console.error('[ProjectStore] The automation handle failed to load', e),
    );
  });
}
