/** One step of the first-run checklist. */
export interface ChecklistStep {
  id: 'workspace' | 'project' | 'collaboration' | 'ai';
  title: string;
  done: boolean;
  /** Steps whose feature does not exist here are shown, but neither counted nor current. */
  available: boolean;
}

export interface ChecklistFacts {
  hasWorkspace: boolean;
  hasProject: boolean;
  hasAiKey: boolean;
}

export interface ChecklistState {
  steps: ChecklistStep[];
  /** 1-based number of the first undone available step; one past the last when all are done. */
  current: number;
  percent: number;
}

export function checklistState(facts: ChecklistFacts): ChecklistState {
  const steps: ChecklistStep[] = [
    { id: 'workspace', title: 'Create a Workspace', done: facts.hasWorkspace, available: true },
    { id: 'project', title: 'Add or Import a Project', done: facts.hasProject, available: true },
    {
      id: 'collaboration',
      title: 'Connect Collaboration Hub',
      done: false,
      available: false,
    },
    { id: 'ai', title: 'Add AI Provider', done: facts.hasAiKey, available: true },
  ];
  const counted = steps.filter((s) => s.available);
  const done = counted.filter((s) => s.done).length;
  const firstUndone = steps.findIndex((s) => s.available && !s.done);
  return {
    steps,
    current: firstUndone < 0 ? steps.length + 1 : firstUndone + 1,
    percent: Math.round((done / counted.length) * 100),
  };
}

/** "Just now", "{m}m ago", "{h}h ago", "{d}d ago". */
export function relativeTime(then: number, now: number): string {
  const minutes = Math.floor((now - then) / 60_000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}
