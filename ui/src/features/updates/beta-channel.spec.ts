import { HttpErrorResponse, provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { UserProfile, UserProfileStore } from '../profile';
import { betaChannelOver } from './beta-channel';

function store(): UserProfileStore {
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      provideHttpClient(),
      provideHttpClientTesting(),
    ],
  });
  return TestBed.inject(UserProfileStore);
}

describe('beta channel switch', () => {
  afterEach(() => vi.restoreAllMocks());

  it('keeps the choice on the device and sends the profile carrying it to the service', async () => {
    const profiles = store();
    const sent: UserProfile[] = [];
    const beta = betaChannelOver(profiles, async (p) => sent.push(p));
    await beta.setBetaTester(true);
    expect(beta.isBetaTester()).toBe(true);
    expect(sent.map((p) => p.isBetaTester)).toEqual([true]);
    await beta.setBetaTester(false);
    expect(sent.map((p) => p.isBetaTester)).toEqual([true, false]);
  });

  it.each([
    ['an unreachable service', 0, false],
    ['a gateway time-out', 504, false],
    ['a refusal', 500, true],
  ])('keeps the choice when the push meets %s (warned: %s)', async (_, status, warned) => {
    const profiles = store();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const beta = betaChannelOver(profiles, async () => {
      throw new HttpErrorResponse({ status });
    });
    await beta.setBetaTester(true);
    expect(beta.isBetaTester()).toBe(true);
    expect(warn.mock.calls.some((c) => String(c[0]).startsWith('[UpdateService]'))).toBe(warned);
  });
});
