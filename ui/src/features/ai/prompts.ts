/** The prompt that turns a staged diff into one Conventional Commits line. */
export function commitMessagePrompt(diff: string): string {
  return [
    'You are an expert developer. Generate a highly concise and descriptive git commit message for the following diff.',
    'Respond ONLY with the commit message. No explanations, no markdown formatting like ```.',
    'Strictly follow the Conventional Commits format: <type>: <description>',
    'IMPORTANT: Do NOT include a scope in parentheses (e.g., use "feat:" instead of "feat(scope):").',
    'Use standard types: feat, fix, docs, style, refactor, perf, test, build, ci, chore, revert.',
    'Write the description in the imperative mood (e.g., "add feature" not "added feature" or "adds feature").',
    '',
    'Diff:',
    diff,
  ].join('\n');
}

/** The prompt that turns a request in plain words into one SQLite query over `schema`. */
export function sqlPrompt(request: string, schema: string): string {
  return [
    'You are an expert SQL assistant. Your task is to translate natural language into a valid SQLite SQL query based ONLY on the provided schema.',
    '',
    'Database Schema:',
    schema,
    '',
    `User Request: "${request}"`,
    '',
    'Return ONLY the raw SQL query, with no markdown formatting, no backticks, and no explanations. Do not return JSON.',
  ].join('\n');
}
