import { Directive, ElementRef, effect, inject, input } from '@angular/core';

/** URL schemes that the web views' media players read themselves. */
const PLAYER_SCHEMES = new Set(['http:', 'https:', 'blob:', 'data:']);

/**
 * The source of a `<video>` or `<audio>` element. The desktop host serves the interface's own
 * files from its private URL scheme, and WebKitGTK's media player reads only http(s), blob and
 * data URLs: it refuses any other scheme before asking the host for a single byte
 * (MEDIA_ERR_SRC_NOT_SUPPORTED). A file on such a scheme is therefore read with fetch, which the
 * host does serve, and handed to the player as a blob URL; any other source is used as it is.
 */
@Directive({ selector: 'video[appMediaSrc], audio[appMediaSrc]' })
export class MediaSrc {
  readonly appMediaSrc = input.required<string>();
  private readonly media: HTMLMediaElement = inject(ElementRef).nativeElement;

  constructor() {
    effect((onCleanup) => {
      const src = this.appMediaSrc();
      const url = new URL(src, document.baseURI);
      if (PLAYER_SCHEMES.has(url.protocol)) {
        this.media.src = src;
        return;
      }
      const abort = new AbortController();
      let objectUrl: string | undefined;
      onCleanup(() => {
        abort.abort();
        if (objectUrl) URL.revokeObjectURL(objectUrl);
      });
      fetch(url, { signal: abort.signal })
        .then((response) => {
          if (!response.ok) throw new Error(`HTTP ${response.status}`);
          return response.blob();
        })
        .then((blob) => {
          objectUrl = URL.createObjectURL(blob);
          this.media.src = objectUrl;
        })
        .catch((error: unknown) => {
          if (abort.signal.aborted) return;
          console.warn(`[MediaSrc] Could not read ${src}:`, error);
          // The player then reports the failure on the element, as with any unplayable source.
          this.media.src = src;
        });
    });
  }
}
