/** Pointer movement (in px) a press must exceed before it becomes a drag; less is a click. */
export const DRAG_THRESHOLD_PX = 6;

export function movedBeyondThreshold(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_THRESHOLD_PX;
}

/** Index of the rectangle whose centre is nearest to the point; -1 for none. */
export function nearestCentre(
  rects: readonly { left: number; top: number; width: number; height: number }[],
  x: number,
  y: number,
): number {
  let best = -1;
  let bestDistance = Infinity;
  rects.forEach((r, i) => {
    const d = Math.hypot(r.left + r.width / 2 - x, r.top + r.height / 2 - y);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  });
  return best;
}

/** The list with one id moved to another position. */
export function moveId(ids: readonly string[], id: string, to: number): string[] {
  const rest = ids.filter((x) => x !== id);
  rest.splice(Math.max(0, Math.min(to, rest.length)), 0, id);
  return rest;
}
