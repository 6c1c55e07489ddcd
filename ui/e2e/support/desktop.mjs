// Ends a desktop test: closes the WebDriver session (and the app with it), stops the driver,
// waits for the app to exit and removes the throwaway user. Each step tolerates what a failed
// test may have left half-started.
export async function endDesktop({ app, driver, user }) {
  try {
    await app?.close();
  } catch {
    // already closed
  }
  driver?.stop();
  await user?.appEnded().catch(() => undefined);
  await user?.remove().catch(() => undefined);
}
