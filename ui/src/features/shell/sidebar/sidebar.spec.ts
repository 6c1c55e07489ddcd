import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { PlatformService } from '../../../core/native/platform.service';
import { BUILD_SETTINGS } from '../../../environments/build-settings';
import { environment as testSettings } from '../../../environments/environment.testing';
import { LayoutService } from '../layout/layout.service';
import { Sidebar } from './sidebar';

describe('sidebar in a narrow desktop window', () => {
  it('folds once when the window gets narrow and lets the user open it again', async () => {
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        provideHttpClient(),
        provideHttpClientTesting(),
      ],
    });
    const platform = TestBed.inject(PlatformService);
    const layout = TestBed.inject(LayoutService);
    platform.windowWidth.set(1280);
    const fixture = TestBed.createComponent(Sidebar);
    await fixture.whenStable();
    expect(layout.isSidebarOpen()).toBe(true);

    platform.windowWidth.set(600);
    await fixture.whenStable();
    expect(layout.isSidebarOpen()).toBe(false);

    layout.isSidebarOpen.set(true);
    platform.windowWidth.set(620);
    await fixture.whenStable();
    expect(layout.isSidebarOpen()).toBe(true);

    platform.windowWidth.set(1280);
    await fixture.whenStable();
    platform.windowWidth.set(700);
    await fixture.whenStable();
    expect(layout.isSidebarOpen()).toBe(false);
  });
});
