import { checklistState, relativeTime } from './checklist';

describe('first-run checklist', () => {
  it.each([
    [{ hasWorkspace: false, hasProject: false, hasAiKey: false }, 0, 1],
    [{ hasWorkspace: true, hasProject: false, hasAiKey: false }, 33, 2],
    [{ hasWorkspace: true, hasProject: true, hasAiKey: false }, 67, 4],
    [{ hasWorkspace: true, hasProject: false, hasAiKey: true }, 67, 2],
    [{ hasWorkspace: true, hasProject: true, hasAiKey: true }, 100, 5],
  ])('%j is %i %% done, current step %i', (facts, percent, current) => {
    const state = checklistState(facts);
    expect(state.percent).toBe(percent);
    expect(state.current).toBe(current);
  });

  it('shows the collaboration step as not available and never counts it', () => {
    const step = checklistState({ hasWorkspace: true, hasProject: true, hasAiKey: true }).steps[2];
    expect(step).toMatchObject({ title: 'Connect Collaboration Hub', available: false });
  });

  it.each([
    [30_000, 'Just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [50 * 3_600_000, '2d ago'],
  ])('%i ms ago reads %j', (ago, text) => {
    expect(relativeTime(1_000_000_000 - ago, 1_000_000_000)).toBe(text);
  });
});
