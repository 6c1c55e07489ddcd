import { LaunchCommand } from './process-host';

/** One clean-up the sweeper offers. */
export interface SweepTarget {
  id: string;
  /** Name in the sweeper's log lines. */
  logLabel: string;
  /** Name and explanation in the settings view. */
  title: string;
  description: string;
  /** The program that must be installed for the target to be offered. */
  needs?: string;
  /** Why the target is not offered when `needs` is missing. */
  missing?: string;
  /** The program run; none for the temporary files, which the native layer clears. */
  command?: (options: SweepOptions) => LaunchCommand;
}

export interface SweepOptions {
  /** Unused Docker volumes go too (they may hold a database's data): only when asked. */
  dockerVolumes?: boolean;
}

const dockerPrune = (options: SweepOptions): LaunchCommand => ({
  program: 'docker',
  args: ['system', 'prune', '-a', ...(options.dockerVolumes ? ['--volumes'] : []), '-f'],
});

const SHARED: SweepTarget[] = [
  {
    id: 'docker',
    logLabel: 'Docker System Prune',
    title: 'Docker System Prune',
    description:
      'Removes all unused containers, networks, images (both dangling and unreferenced), and optionally, volumes.',
    needs: 'docker',
    command: dockerPrune,
  },
  {
    id: 'dotnet',
    logLabel: '.NET NuGet Cache Clear',
    title: 'NuGet Locals Clear',
    description: 'Clears the local NuGet package cache (dotnet nuget locals all --clear).',
    needs: 'dotnet',
    command: () => ({ program: 'dotnet', args: ['nuget', 'locals', 'all', '--clear'] }),
  },
  {
    id: 'npm',
    logLabel: 'NPM Cache Clean',
    title: 'NPM Cache Clean',
    description: 'Clears the local NPM cache (npm cache clean --force).',
    needs: 'npm',
    command: () => ({ program: 'npm', args: ['cache', 'clean', '--force'] }),
  },
  {
    id: 'yarn',
    logLabel: 'Yarn Cache Clean',
    title: 'Yarn Cache Clean',
    description: 'Clears all cached Yarn packages (yarn cache clean).',
    needs: 'yarn',
    command: () => ({ program: 'yarn', args: ['cache', 'clean'] }),
  },
  {
    id: 'pnpm',
    logLabel: 'PNPM Store Prune',
    title: 'PNPM Store Prune',
    description: 'Removes unreferenced packages from the PNPM store.',
    needs: 'pnpm',
    command: () => ({ program: 'pnpm', args: ['store', 'prune'] }),
  },
];

const WINDOWS: SweepTarget[] = [
  {
    id: 'winget',
    logLabel: 'Windows Package Upgrades',
    title: 'Upgrade All Packages',
    description: 'Upgrades all installed packages via Windows Package Manager (winget).',
    needs: 'winget',
    missing: 'Windows Package Manager (winget) is not installed.',
    command: () => ({
      program: 'winget',
      args: [
        'upgrade',
        '--all',
        '--accept-source-agreements',
        '--accept-package-agreements',
        '--silent',
      ],
    }),
  },
  {
    id: 'temp',
    logLabel: 'Windows Temp Files',
    title: 'Windows Temp Files',
    description: 'Deletes temporary files from %TEMP% to free up disk space.',
  },
];

const LINUX: SweepTarget[] = [
  {
    id: 'packages',
    logLabel: 'System Package Upgrades',
    title: 'Upgrade All Packages',
    description:
      'Upgrades all installed system packages via PackageKit (pkcon); the system asks for your password first.',
    needs: 'pkcon',
    missing:
      'Not available: upgrading every package needs PackageKit (pkcon), which asks for your permission through polkit, and it is not installed.',
    command: () => ({ program: 'pkcon', args: ['update', '-y'] }),
  },
  {
    id: 'temp',
    logLabel: 'Temp Files',
    title: 'Temp Files',
    description:
      'Deletes your own temporary files not changed for a day from the temporary folder, to free up disk space. Other users’ files, sockets and links stay.',
  },
];

/** The clean-ups of this system, in the order they run. */
export function sweepTargets(windows: boolean): SweepTarget[] {
  return [...SHARED, ...(windows ? WINDOWS : LINUX)];
}

/** What the temporary-files step shows as its command. */
export const TEMP_STEP_TEXT = 'built-in: remove old temporary files';
