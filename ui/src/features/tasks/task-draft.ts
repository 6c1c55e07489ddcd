import {
  ProjectTask,
  ShowIfCondition,
  TaskInput,
  TaskInputOption,
  conditionsOf,
  inputType,
} from '../runner';

/** "value:label,value:label" → options; a missing label repeats the value, labels may hold ":". */
export function parseOptions(text: string): TaskInputOption[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => {
      const at = part.indexOf(':');
      if (at < 0) return { value: part, label: part };
      const value = part.slice(0, at).trim();
      const label = part.slice(at + 1).trim();
      return { value, label: label || value };
    });
}

export function formatOptions(options: readonly TaskInputOption[] | undefined): string {
  return (options ?? [])
    .map((o) => (o.label === o.value ? o.value : `${o.value}:${o.label}`))
    .join(',');
}

/** The values a condition may test: a select's options, or a boolean's true and false. */
export function conditionChoices(input: TaskInput | undefined): TaskInputOption[] {
  if (!input) return [];
  if (inputType(input) === 'boolean') {
    return [
      { value: 'true', label: 'Yes' },
      { value: 'false', label: 'No' },
    ];
  }
  return input.options ?? [];
}

/** Inputs found by an analysis that the draft lacks (by id), with unknown types read as text. */
export function mergeInputs(
  current: readonly TaskInput[],
  found: readonly TaskInput[],
): TaskInput[] {
  const merged = [...current];
  for (const input of found) {
    if (!input.id || merged.some((i) => i.id === input.id)) continue;
    merged.push({ ...input, type: inputType(input) });
  }
  return merged;
}

/**
 * The task as saved: conditions that name no input dropped, one kept as an object, several as a
 * list, none as no key at all.
 */
export function taskForSaving(draft: ProjectTask): ProjectTask {
  const inputs = (draft.inputs ?? []).map((input) => {
    const { showIf: _old, ...rest } = input;
    void _old;
    const conditions: ShowIfCondition[] = conditionsOf(input).filter((c) => !!c.inputId);
    const saved: TaskInput = { ...rest, type: inputType(input) };
    if (conditions.length === 1) saved.showIf = conditions[0];
    else if (conditions.length > 1) saved.showIf = conditions;
    return saved;
  });
  return { ...draft, name: draft.name.trim(), command: draft.command.trim(), inputs };
}
