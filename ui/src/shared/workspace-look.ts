/** Workspace colour ids and their values; an unknown or missing colour shows as purple. */
export const WORKSPACE_COLORS = [
  { id: 'purple', label: 'Purple', hex: '#9D4EDD' },
  { id: 'blue', label: 'Cyan', hex: '#00F0FF' },
  { id: 'cyan', label: 'Blue', hex: '#38BDF8' },
  { id: 'green', label: 'Green', hex: '#4ADE80' },
  { id: 'pink', label: 'Pink', hex: '#F472B6' },
  { id: 'orange', label: 'Orange', hex: '#FB923C' },
  { id: 'yellow', label: 'Yellow', hex: '#FACC15' },
  { id: 'red', label: 'Red', hex: '#F87171' },
] as const;

/** Workspace icon ids (lucide names); an unknown icon shows as the first. */
export const WORKSPACE_ICONS = [
  { id: 'layers', label: 'Layers' },
  { id: 'folder', label: 'Folder' },
  { id: 'code', label: 'Code' },
  { id: 'globe', label: 'Globe' },
  { id: 'database', label: 'Database' },
  { id: 'cpu', label: 'Cpu' },
  { id: 'cloud', label: 'Cloud' },
  { id: 'terminal', label: 'Terminal' },
  { id: 'box', label: 'Box' },
  { id: 'git-branch', label: 'Git' },
  { id: 'zap', label: 'Zap' },
  { id: 'star', label: 'Star' },
] as const;

export function workspaceColor(id: string | null | undefined): string {
  return (WORKSPACE_COLORS.find((c) => c.id === id) ?? WORKSPACE_COLORS[0]).hex;
}

export function workspaceIcon(id: string | null | undefined): string {
  return (WORKSPACE_ICONS.find((i) => i.id === id) ?? WORKSPACE_ICONS[0]).id;
}
