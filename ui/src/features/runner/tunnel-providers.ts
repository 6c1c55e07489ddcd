import { LaunchCommand } from './process-host';

/** One public SSH reverse-tunnel service, as the settings describe it. */
export interface TunnelProvider {
  name: string;
  /** The service's host (a DNS name). */
  host: string;
  /** The account the tunnel logs in as (letters, digits, dots, hyphens and underscores). */
  account: string;
  /** The service's SSH port. */
  port: number;
  /** The remote end of the forward ("0" lets the service choose). */
  remotePort: number;
  /** False: ask the service for no pseudo-terminal. */
  pseudoTerminal: boolean;
  /** A regular expression that finds the public address in the service's output. */
  urlPattern: string;
}

/** Where the user's own provider settings are kept (a JSON array replacing the defaults). */
export const TUNNEL_SETTINGS_KEY = 'nodara-tunnel-providers';

export const DEFAULT_TUNNEL_PROVIDERS: readonly TunnelProvider[] = [
  {
    name: 'Pinggy',
    host: 'a.pinggy.io',
    account: 'free',
    port: 443,
    remotePort: 0,
    pseudoTerminal: false,
    urlPattern: 'https://[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.pinggy\\.(?:link|online|io)',
  },
  {
    name: 'localhost.run',
    host: 'localhost.run',
    account: 'nokey',
    port: 22,
    remotePort: 80,
    pseudoTerminal: true,
    urlPattern: 'https://[a-z0-9-]+\\.lhr\\.life',
  },
];

const LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/i;
const ACCOUNT = /^[A-Za-z0-9._][A-Za-z0-9._-]*$/;

export function isDnsName(host: string): boolean {
  return host.length <= 253 && host.split('.').every((label) => LABEL.test(label));
}

function isPort(n: unknown, allowZero = false): n is number {
  return Number.isInteger(n) && (n as number) >= (allowZero ? 0 : 1) && (n as number) <= 65535;
}

/**
 * Why a provider cannot be used, or null when it can. Nothing from the settings reaches ssh
 * unless it has the shape of what it claims to be.
 */
export function tunnelProviderProblem(p: Partial<TunnelProvider>): string | null {
  if (typeof p.name !== 'string' || p.name.trim() === '') return 'it has no name';
  if (typeof p.host !== 'string' || !isDnsName(p.host)) return 'its host is not a DNS name';
  if (typeof p.account !== 'string' || !ACCOUNT.test(p.account)) {
    return 'its account may hold only letters, digits, dots, hyphens and underscores';
  }
  if (!isPort(p.port)) return 'its port is not a port number';
  if (!isPort(p.remotePort, true)) return 'its remote port is not a port number';
  if (typeof p.urlPattern !== 'string' || p.urlPattern === '') return 'it has no URL pattern';
  try {
    new RegExp(p.urlPattern);
  } catch {
    return 'its URL pattern is not a regular expression';
  }
  return null;
}

/** The providers from the user's settings, or the defaults when there are none. */
export function loadTunnelProviders(storage: Pick<Storage, 'getItem'> | null): TunnelProvider[] {
  try {
    const raw = storage?.getItem(TUNNEL_SETTINGS_KEY);
    if (raw) {
      const parsed = JSON.parse(raw) as unknown;
      if (Array.isArray(parsed) && parsed.length > 0) return parsed as TunnelProvider[];
    }
  } catch {
    // Unreadable settings fall back to the defaults; each provider is still validated.
  }
  return DEFAULT_TUNNEL_PROVIDERS.map((p) => ({ ...p }));
}

/**
 * The files a tunnel's ssh reads: the key the app made sure of, and the app's own known-hosts
 * file beside it, where each service's host key is recorded at first contact and checked after.
 */
export interface TunnelFiles {
  identity: string;
  knownHosts: string;
}

/**
 * The tunnel files for the key path the native key command answered, or null when it answered
 * none. Named in full because ssh reads "~" from the password database, not from $HOME: where the
 * two differ, it would offer another key than the one made and keep host keys somewhere else.
 */
export function tunnelFiles(keyPath: unknown): TunnelFiles | null {
  if (typeof keyPath !== 'string') return null;
  const cut = Math.max(keyPath.lastIndexOf('/'), keyPath.lastIndexOf('\\'));
  if (cut <= 0) return null;
  return { identity: keyPath, knownHosts: `${keyPath.slice(0, cut + 1)}nodara_known_hosts` };
}

/**
 * False for a path ssh cannot be handed as it is: it expands "${NAME}" variables in both paths
 * and has no escape for a literal "${", and a control character ends or splits its option line.
 */
function sshCanName(path: string): boolean {
  return !path.includes('${') && ![...path].some((c) => c.charCodeAt(0) < 0x20);
}

/** A path as ssh's option parser reads one word: its escapes for quotes, backslashes and spaces. */
function optionWord(path: string): string {
  return path.replace(/%/g, '%%').replace(/[\\"' ]/g, '\\$&');
}

/**
 * The ssh command of one provider. The host key is checked against the app's own known-hosts
 * file: accepted and recorded the first time, a changed one refused.
 */
export function tunnelCommand(
  p: TunnelProvider,
  localPort: number,
  files: TunnelFiles | null = null,
): LaunchCommand {
  const named = files && sshCanName(files.identity) && sshCanName(files.knownHosts) ? files : null;
  return {
    program: 'ssh',
    args: [
      '-o',
      'ServerAliveInterval=60',
      '-o',
      'ServerAliveCountMax=3',
      '-o',
      'ConnectTimeout=15',
      '-o',
      'StrictHostKeyChecking=accept-new',
      '-o',
      `UserKnownHostsFile=${named ? optionWord(named.knownHosts) : '~/.ssh/nodara_known_hosts'}`,
      '-o',
      'BatchMode=yes',
      ...(named ? ['-o', `IdentityFile=${optionWord(named.identity)}`] : []),
      '-p',
      String(p.port),
      ...(p.pseudoTerminal ? [] : ['-T']),
      '-R',
      `${p.remotePort}:localhost:${localPort}`,
      `${p.account}@${p.host}`,
    ],
  };
}

/** The first public address in the provider's output, if it has appeared yet. */
export function matchTunnelUrl(p: TunnelProvider, output: string): string | null {
  const m = new RegExp(p.urlPattern).exec(output);
  return m ? m[0] : null;
}
