/** One release in the release-notes file (newest first in the file). */
export interface ReleaseAuthor {
  id: string;
  name: string;
  handle: string;
  role: string;
  avatarColor: string;
}

export interface DialogueLine {
  author: string;
  avatarColor?: string;
  text: string;
}

export interface VideoSubtitle {
  lang: string;
  label: string;
  src: string;
  default?: boolean;
}

export interface ReleaseItem {
  name: string;
  author: string;
  context: string;
  description: string;
}

export interface ReleaseSection {
  category: string;
  badge: string;
  color: string;
  items: ReleaseItem[];
}

export interface Release {
  version: string;
  releasedAt: string;
  title: string;
  tagline: string;
  intro: string;
  isMajorOrMinor: boolean;
  authors: ReleaseAuthor[];
  dialogue?: DialogueLine[];
  videoUrl?: string;
  videoSubtitles?: VideoSubtitle[];
  sections: ReleaseSection[];
}

/** A parsed release-notes file: a non-empty list whose entries name a version; else null. */
export function releaseList(value: unknown): Release[] | null {
  if (!Array.isArray(value)) return null;
  const releases = value.filter(
    (r): r is Release => !!r && typeof r === 'object' && typeof (r as Release).version === 'string',
  );
  return releases.length ? releases : null;
}

/** The round badge's letter: the name's first letter in upper case, "?" without a name. */
export function initialOf(name: string | undefined | null): string {
  const first = (name ?? '').trim().charAt(0);
  return first ? first.toUpperCase() : '?';
}
