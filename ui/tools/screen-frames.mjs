// What a user sees of a scrolling box in the desktop app under Xvfb: the box is filmed from the
// X screen with ffmpeg (x11grab, 60 frames a second, grey) while xdotool moves the real mouse,
// wheel and keys, and each frame the app painted is checked for a blank band in the box.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, rmSync, statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

// Pixels darker than this are the box's background (#07090d); text, line numbers and the tinted
// rows of a diff are all brighter.
const BACKGROUND_MAX = 20;

export const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

// True when ffmpeg and xdotool are installed (the screen figures are skipped otherwise).
export function canFilm() {
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
    execFileSync('xdotool', ['version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// The screen position of the window titled `title` (no window manager: no frame around it).
export function windowOrigin(title) {
  const id = xdotool('search', '--onlyvisible', '--name', title).trim().split('\n')[0];
  const match = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', id));
  if (!match) throw new Error(`no position for the window ${title}`);
  return { x: Number(match[1]), y: Number(match[2]) };
}

// Films `region` ({x, y, w, h} on the screen) for `seconds` into `file` while `act()` runs
// (it starts once the first frames are written) and returns the frames' verdicts.
export async function film(region, seconds, file, act) {
  const w = region.w & ~1;
  const h = region.h & ~1;
  const ffmpeg = spawn(
    'ffmpeg',
    ['-y', '-loglevel', 'error', '-f', 'x11grab', '-draw_mouse', '0', '-framerate', '60']
      .concat(['-video_size', `${w}x${h}`, '-i', `${process.env.DISPLAY}+${region.x},${region.y}`])
      .concat(['-t', String(seconds), '-f', 'rawvideo', '-pix_fmt', 'gray', file]),
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const ended = new Promise((resolve) => ffmpeg.on('exit', resolve));
  const started = performance.now();
  for (;;) {
    let size = 0;
    try {
      size = statSync(file).size;
    } catch {
      // not written yet
    }
    if (size >= w * h * 3) break;
    if (performance.now() - started > 10_000)
      throw new Error('timed out after 10 s waiting for ffmpeg to film the screen');
    await sleep(20);
  }
  await act();
  const code = await ended;
  if (code !== 0) throw new Error(`ffmpeg ended with ${code}`);
  const frames = verdicts(readFileSync(file), w, h);
  rmSync(file, { force: true });
  return frames;
}

// For each frame: whether it differs from the one before (the app painted), and the tallest band
// of rows without a single non-background pixel, in pixels.
function verdicts(buffer, w, h) {
  const size = w * h;
  const count = Math.floor(buffer.length / size);
  const out = [];
  let previous = null;
  for (let f = 0; f < count; f++) {
    const frame = buffer.subarray(f * size, (f + 1) * size);
    let run = 0;
    let blankPx = 0;
    for (let y = 0; y < h; y++) {
      const row = frame.subarray(y * w, (y + 1) * w);
      if (row.some((v) => v > BACKGROUND_MAX)) run = 0;
      else blankPx = Math.max(blankPx, ++run);
    }
    let changed = false;
    if (previous) {
      for (let i = 0; i < size; i += 3) {
        if (frame[i] !== previous[i]) {
          changed = true;
          break;
        }
      }
    }
    previous = frame;
    out.push({ changed, blankPx });
  }
  return out;
}
