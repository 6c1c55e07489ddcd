export interface FaqEntry {
  context: string;
  question: string;
  answer: string;
}

export const FAQ: readonly FaqEntry[] = [
  {
    context: 'Workspace Management',
    question: 'How should I structure my Workspaces?',
    answer:
      'Group projects the way you work on them: one workspace per client, product or team. A project can be a local folder, a repository or both, and each workspace keeps its own colour and icon.',
  },
  {
    context: 'Source Control',
    question: 'How do I import a project from GitHub?',
    answer:
      'Link GitHub under Integrations, then add a project from a repository URL or pick repositories to import. Nodara clones them into the workspace folder you choose.',
  },
  {
    context: 'Smart Sweeper',
    question: 'What is the Smart Sweeper?',
    answer:
      'It finds build outputs and dependency folders (node_modules, bin, obj, dist…) across your projects and removes them to free disk space. Sources are never touched.',
  },
  {
    context: 'Docker Dashboard',
    question: 'How do I manage my Docker containers?',
    answer:
      'The Docker Dashboard drives Docker Engine: start, stop and inspect containers, images and volumes without leaving Nodara.',
  },
  {
    context: 'Collaboration',
    question: 'Can I screenshare or use voice chat?',
    answer:
      'Yes. The Collaboration Hub has end-to-end encrypted chat, voice and video calls and screen sharing with the members of your workspaces.',
  },
  {
    context: 'AI Integrations',
    question: 'How do I connect AI providers?',
    answer:
      'Open Integrations → AI Providers and add a key for Gemini, OpenAI, Anthropic or Groq, or point Nodara at a local Ollama server. Keys stay on this device.',
  },
];
