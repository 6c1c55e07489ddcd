import { AUTOMATION_FLAG, automationArmed } from './automation-hook';

describe('automationArmed', () => {
  afterEach(() => {
    localStorage.removeItem(AUTOMATION_FLAG);
    delete (navigator as { webdriver?: boolean }).webdriver;
  });

  it.each([
    [true, '1', true],
    [true, null, false],
    [true, 'true', false],
    [false, '1', false],
    [undefined, '1', false],
  ])('driven by automation %s with flag %s → %s', (webdriver, flag, armed) => {
    Object.defineProperty(navigator, 'webdriver', { value: webdriver, configurable: true });
    if (flag !== null) localStorage.setItem(AUTOMATION_FLAG, flag);
    expect(automationArmed()).toBe(armed);
  });
});
