// Helpers for tests that drive the real desktop host through WebKitWebDriver.

// A page expression for the button whose text is exactly `text` (undefined when there is none).
export const button = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;

// Clicks the button `text` once it is there and enabled.
export const click = (session, text) =>
  session.waitFor(
    `(() => { const b = ${button(text)}; if (!b || b.disabled) return false; b.click(); return true; })()`,
    `the button ${text}`,
  );

// Types `value` into the input named `name` as the interface's forms read it.
export const fill = (session, name, value) =>
  session.execute(
    `const input = document.querySelector('input[name=' + arguments[0] + ']');
     input.value = arguments[1];
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    [name, value],
  );

// The signed-in user's e-mail once the main layout shows it.
export const shownUser = (session) =>
  session.waitFor(
    `document.querySelector('[data-testid=session-user]')?.textContent.trim()`,
    'the main layout',
  );

// Ends a desktop test: removes the OS credentials it names, closes the WebDriver session (and
// the app with it), stops the driver, waits for the app to exit and removes the throwaway user
// with its own keyring. Each step tolerates what a failed test may have left half-started.
export async function endDesktop({ app, driver, user, credentials = [] }) {
  for (const name of credentials) {
    await app
      ?.call('shell.plugin("credentials", "delete", { name: arguments[0] })', [name])
      .catch(() => undefined);
  }
  try {
    await app?.close();
  } catch {
    // already closed
  }
  driver?.stop();
  await user?.appEnded().catch(() => undefined);
  await user?.remove().catch(() => undefined);
}
