import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { MediaSrc } from './media-src';

@Component({
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [MediaSrc],
  template: `<video [appMediaSrc]="src()"></video>`,
})
class Player {
  readonly src = signal('');
}

const APP_FILE = 'nodara-app://localhost/assets/video/demo.webm';

/** A player showing `src`, with fetch answering `answer` and object URLs counted. */
async function play(src: string, answer: () => Response = () => new Response('webm bytes')) {
  const fetched: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL) => {
      fetched.push(String(input));
      return answer();
    }),
  );
  let made = 0;
  const create = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:made-${++made}`);
  const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  const fixture = TestBed.createComponent(Player);
  fixture.componentInstance.src.set(src);
  await fixture.whenStable();
  const video: HTMLVideoElement = fixture.nativeElement.querySelector('video');
  /** The source the player was given, once the directive has settled. */
  const given = async () => {
    await vi.waitFor(() => expect(video.getAttribute('src')).toBeTruthy());
    return video.getAttribute('src');
  };
  return { fixture, video, fetched, create, revoke, given };
}

describe('MediaSrc', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    'https://nodara.dev/assets/video/demo.webm',
    'http://localhost:4200/assets/video/demo.webm',
    'blob:https://nodara.dev/1234',
    'data:video/webm;base64,AAAA',
  ])('hands a source the player reads itself (%s) over as it is', async (src) => {
    const { given, fetched } = await play(src);
    expect(await given()).toBe(src);
    expect(fetched).toEqual([]);
  });

  it("reads a file of the app's own scheme and plays it from a blob URL, freed with the player", async () => {
    const { fixture, given, fetched, create, revoke } = await play(APP_FILE);
    expect(await given()).toBe('blob:made-1');
    expect(fetched).toEqual([APP_FILE]);
    const blob = create.mock.calls[0][0] as Blob;
    expect(await blob.text()).toBe('webm bytes');
    expect(revoke).not.toHaveBeenCalled();
    fixture.destroy();
    expect(revoke).toHaveBeenCalledWith('blob:made-1');
  });

  it('frees the previous blob URL when the source changes', async () => {
    const { fixture, video, revoke } = await play(APP_FILE);
    await vi.waitFor(() => expect(video.getAttribute('src')).toBe('blob:made-1'));
    fixture.componentInstance.src.set('nodara-app://localhost/assets/video/other.webm');
    await fixture.whenStable();
    await vi.waitFor(() => expect(video.getAttribute('src')).toBe('blob:made-2'));
    expect(revoke).toHaveBeenCalledWith('blob:made-1');
  });

  it('leaves an unreadable file to the player, which reports it, and says why', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { given, create } = await play(APP_FILE, () => new Response('', { status: 404 }));
    expect(await given()).toBe(APP_FILE);
    expect(create).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith(`[MediaSrc] Could not read ${APP_FILE}:`, expect.any(Error));
    expect(String(warn.mock.calls[0][1])).toContain('HTTP 404');
  });
});
