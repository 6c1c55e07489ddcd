/** Marks when the first real view (login page or main layout) is on screen, for start-up timing. */
export function markFirstView(): void {
  if (typeof performance === 'undefined' || !performance.mark) return;
  if (performance.getEntriesByName('nodara:first-view').length === 0) {
    performance.mark('nodara:first-view');
  }
}
