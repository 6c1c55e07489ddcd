import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { DomSanitizer, SafeHtml } from '@angular/platform-browser';
import { MediaSrc } from '../../core/native/media-src';
import { renderMarkdown } from './markdown';
import { initialOf } from './release-notes';
import { WhatsNewService } from './whats-new.service';

/** The release list and the selected release's notes: shared by the modal and the settings tab. */
@Component({
  selector: 'app-patch-notes-body',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [MediaSrc],
  template: `
    @if (notes.isLoading() && !notes.releases().length) {
      <p class="loading">Loading field dispatches...</p>
    } @else {
      <nav class="timeline" aria-label="Releases">
        <h3>
          Releases <span class="count">{{ notes.releases().length }}</span>
        </h3>
        <div class="pills">
          @for (r of notes.releases(); track r.version) {
            <button
              type="button"
              class="pill"
              [class.active]="r.version === release()?.version"
              [attr.aria-pressed]="r.version === release()?.version"
              (click)="notes.selectVersion(r.version)"
            >
              v{{ r.version }}
            </button>
          }
        </div>
      </nav>
      @if (release(); as r) {
        <article class="release" data-testid="release-notes">
          <header>
            <h2>
              <span class="version">v{{ r.version }}</span
              >&ngsp;<span class="title">— {{ r.title }}</span>
            </h2>
            <p class="date">Released {{ r.releasedAt }}</p>
            @if (r.tagline) {
              <blockquote class="tagline">"{{ r.tagline }}"</blockquote>
            }
          </header>
          @if (r.authors.length) {
            <div class="authors">
              <span class="label">Penned by:</span>
              @for (a of r.authors; track a.id) {
                <span class="author">
                  <span class="badge" [style.background]="a.avatarColor">{{
                    initial(a.name)
                  }}</span>
                  <span class="name">{{ a.name }}</span>
                  <span class="handle">{{ a.handle }}</span>
                </span>
              }
            </div>
          }
          <div class="intro" [innerHTML]="markdown(r.intro)"></div>
          @if (r.dialogue?.length) {
            <section class="banter">
              <h4>Developer Banter</h4>
              @for (line of r.dialogue; track $index) {
                <p class="line">
                  <span class="badge" [style.background]="line.avatarColor || '#3b82f6'">{{
                    initial(line.author)
                  }}</span>
                  <strong>{{ line.author }}:</strong> "{{ line.text }}"
                </p>
              }
            </section>
          }
          @if (r.videoUrl) {
            <section class="video">
              <h4>Release Demo Video</h4>
              <video
                controls
                preload="metadata"
                [appMediaSrc]="r.videoUrl"
                (loadedmetadata)="showDefaultSubtitles($event)"
              >
                @for (t of r.videoSubtitles ?? []; track t.src) {
                  <track
                    kind="subtitles"
                    [attr.srclang]="t.lang"
                    [label]="t.label"
                    [src]="t.src"
                    [default]="!!t.default"
                  />
                }
                Seu navegador não suporta a tag de vídeo.
              </video>
            </section>
          }
          @for (s of r.sections; track $index) {
            <section class="section" [attr.data-category]="categoryClass(s.category)">
              <h4 class="section-badge" [attr.data-color]="s.color">{{ s.badge }}</h4>
              @for (item of s.items; track $index) {
                <div class="item">
                  <div class="item-head">
                    <span class="item-name">{{ item.name }}</span>
                    <span class="handle">{{ item.author }}</span>
                  </div>
                  @if (item.context) {
                    <p class="context"><span>Dev Context:</span> "{{ item.context }}"</p>
                  }
                  <div class="description" [innerHTML]="markdown(item.description)"></div>
                </div>
              }
            </section>
          }
        </article>
      }
    }
  `,
  styles: `
    :host {
      display: block;
    }
    .loading {
      color: #9ca3af;
      text-align: center;
      padding: 2rem;
    }
    h3 {
      font-size: 0.8rem;
      text-transform: uppercase;
      letter-spacing: 0.06em;
      color: #9ca3af;
      margin: 0 0 0.5rem;
    }
    .count {
      background: #1f2937;
      border-radius: 999px;
      padding: 0 0.45rem;
      margin-left: 0.25rem;
    }
    .pills {
      display: flex;
      flex-wrap: wrap;
      gap: 0.35rem;
      margin-bottom: 1rem;
    }
    .pill {
      background: #1f2937;
      color: #d1d5db;
      border: 1px solid #374151;
      border-radius: 999px;
      padding: 0.15rem 0.6rem;
      font: inherit;
      font-size: 0.8rem;
      cursor: pointer;
    }
    .pill.active {
      background: #7c3aed;
      border-color: #a78bfa;
      color: #fff;
    }
    h2 {
      margin: 0;
      font-size: 1.3rem;
    }
    .version {
      color: #a78bfa;
    }
    .date {
      color: #9ca3af;
      font-size: 0.85rem;
      margin: 0.25rem 0;
    }
    .tagline {
      margin: 0.5rem 0;
      font-style: italic;
      color: #c4b5fd;
      border-left: 3px solid #7c3aed;
      padding-left: 0.75rem;
    }
    .authors {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: 0.75rem;
      margin: 0.75rem 0;
      font-size: 0.85rem;
    }
    .label,
    .context span {
      color: #9ca3af;
    }
    .author {
      display: inline-flex;
      align-items: center;
      gap: 0.35rem;
    }
    .badge {
      display: inline-grid;
      place-items: center;
      width: 1.6rem;
      height: 1.6rem;
      border-radius: 50%;
      color: #fff;
      font-weight: 600;
      font-size: 0.8rem;
      flex: none;
    }
    .handle {
      color: #6b7280;
      font-family: var(--font-mono);
      font-size: 0.78rem;
    }
    .intro {
      line-height: 1.55;
      color: #d1d5db;
    }
    h4 {
      margin: 1.25rem 0 0.5rem;
      font-size: 0.95rem;
    }
    .line {
      display: flex;
      gap: 0.5rem;
      align-items: baseline;
      margin: 0.35rem 0;
    }
    video {
      width: 100%;
      border-radius: 0.5rem;
      background: #000;
    }
    .section-badge {
      display: inline-block;
      padding: 0.15rem 0.6rem;
      border-radius: 0.35rem;
      background: #1e293b;
    }
    [data-category='features'] .section-badge {
      color: #22d3ee;
    }
    [data-category='buffs'] .section-badge {
      color: #c084fc;
    }
    [data-category='other'] .section-badge {
      color: #4ade80;
    }
    .item {
      border: 1px solid #1f2937;
      border-radius: 0.5rem;
      padding: 0.6rem 0.8rem;
      margin: 0.5rem 0;
      background: #111827;
    }
    .item-head {
      display: flex;
      justify-content: space-between;
      gap: 1rem;
    }
    .item-name {
      font-weight: 600;
    }
    .context {
      font-size: 0.85rem;
      color: #d1d5db;
      margin: 0.35rem 0;
    }
    .description {
      color: #d1d5db;
      font-size: 0.9rem;
    }
  `,
})
export class PatchNotesBody {
  protected readonly notes = inject(WhatsNewService);
  private readonly sanitizer = inject(DomSanitizer);
  protected readonly release = computed(() => this.notes.activeRelease());
  protected readonly initial = initialOf;
  private readonly rendered = new Map<string, SafeHtml>();

  /** Cleaned by DOMPurify first, so Angular's own sanitiser has nothing left to strip. */
  protected markdown(text: string | undefined): SafeHtml {
    const key = text ?? '';
    let html = this.rendered.get(key);
    if (!html) {
      html = this.sanitizer.bypassSecurityTrustHtml(renderMarkdown(key));
      this.rendered.set(key, html);
    }
    return html;
  }

  /**
   * Turns on the subtitles the release marks as default when no track is showing yet: WebKitGTK
   * leaves every subtitle track off by its own caption preferences, whatever the page marks.
   */
  protected showDefaultSubtitles(event: Event): void {
    const video = event.target as HTMLVideoElement;
    if ([...video.textTracks].some((t) => t.mode === 'showing')) return;
    const marked = [...video.querySelectorAll('track')].find((t) => t.default);
    if (marked) marked.track.mode = 'showing';
  }

  protected categoryClass(category: string): string {
    return category === 'features' || category === 'buffs' ? category : 'other';
  }
}
