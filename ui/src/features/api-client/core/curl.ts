import { ApiRequest, BodyType, KeyValuePair } from './api-request.model';

/** A command that cannot be read; `message` says what is wrong with it. */
export class CurlParseError extends Error {}

/** What a cURL command names; only the parts it contains are set. */
export interface CurlImport {
  url?: string;
  method: string;
  headers: KeyValuePair[];
  body: { type: BodyType; content: string };
}

/** Flags whose value is the next word but that the builder has no use for. */
const IGNORED_WITH_VALUE = new Set([
  '-o',
  '--output',
  '-m',
  '--max-time',
  '--connect-timeout',
  '-x',
  '--proxy',
  '-U',
  '--proxy-user',
  '--cacert',
  '--capath',
  '-E',
  '--cert',
  '--key',
  '--cert-type',
  '--key-type',
  '-w',
  '--write-out',
  '-T',
  '--upload-file',
  '-F',
  '--form',
  '--form-string',
  '--resolve',
  '-r',
  '--range',
  '-c',
  '--cookie-jar',
  '-K',
  '--config',
  '--retry',
  '--retry-delay',
  '--retry-max-time',
  '-y',
  '--speed-time',
  '-Y',
  '--speed-limit',
  '--limit-rate',
  '--max-redirs',
  '--interface',
  '--dns-servers',
  '--connect-to',
  '--local-port',
  '-z',
  '--time-cond',
  '--max-filesize',
  '--oauth2-bearer',
  '--aws-sigv4',
  '-D',
  '--dump-header',
  '--trace',
  '--trace-ascii',
  '--stderr',
  '--unix-socket',
  '--abstract-unix-socket',
  '--noproxy',
  '--ciphers',
  '--tls-max',
  '--proxy-header',
  '--request-target',
]);
const DATA_FLAGS = new Set([
  '-d',
  '--data',
  '--data-raw',
  '--data-binary',
  '--data-ascii',
  '--data-urlencode',
  '--json',
]);
/** Short flags that take a value and may have it attached ("-XPOST", "-HAccept: x"). */
const SHORT_WITH_VALUE = new Set(['-X', '-H', '-d', '-u', '-A', '-b', '-e']);

/**
 * Splits a command line into words the way a POSIX shell reads quotes: single quotes keep
 * everything, double quotes allow backslash escapes of " \ $ ` and line breaks, a backslash
 * outside quotes keeps the next character, and a backslash (or a Windows caret) before a line
 * break joins the lines. Nothing is expanded or run.
 */
export function splitCommandLine(text: string): string[] {
  const words: string[] = [];
  let word = '';
  let inWord = false;
  let i = 0;
  const n = text.length;
  while (i < n) {
    const c = text[i];
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new CurlParseError('A single quote is not closed.');
      word += text.slice(i + 1, end);
      inWord = true;
      i = end + 1;
    } else if (c === '"') {
      i++;
      let closed = false;
      while (i < n) {
        const d = text[i];
        if (d === '"') {
          closed = true;
          i++;
          break;
        }
        if (d === '\\' && i + 1 < n) {
          const next = text[i + 1];
          if (next === '\n') {
            i += 2;
            continue;
          }
          if (next === '\r' && text[i + 2] === '\n') {
            i += 3;
            continue;
          }
          if ('"\\$`'.includes(next)) {
            word += next;
            i += 2;
            continue;
          }
        }
        word += d;
        i++;
      }
      if (!closed) throw new CurlParseError('A double quote is not closed.');
      inWord = true;
    } else if ((c === '\\' || c === '^') && /^\r?\n/.test(text.slice(i + 1, i + 3))) {
      i += text[i + 1] === '\r' ? 3 : 2;
    } else if (c === '\\' && i + 1 < n) {
      word += text[i + 1];
      inWord = true;
      i += 2;
    } else if (/\s/.test(c)) {
      if (inWord) words.push(word);
      word = '';
      inWord = false;
      i++;
    } else {
      word += c;
      inWord = true;
      i++;
    }
  }
  if (inWord) words.push(word);
  return words;
}

function splitHeader(text: string): KeyValuePair | null {
  const colon = text.indexOf(':');
  if (colon < 1) return null;
  const key = text.slice(0, colon).trim();
  if (!key) return null;
  return { key, value: text.slice(colon + 1).trim(), enabled: true };
}

function isJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

function basicAuth(userAndPassword: string): string {
  const bytes = new TextEncoder().encode(userAndPassword);
  return `Basic ${btoa(String.fromCharCode(...bytes))}`;
}

/**
 * Reads a cURL command into the parts of a request. It only ever builds a request: files named
 * with "@" are not read and nothing is run. Throws `CurlParseError` for anything that is not a
 * readable cURL command.
 */
export function parseCurl(command: string): CurlImport {
  const text = command.trim();
  if (!/^curl(\.exe)?(\s|$)/i.test(text)) {
    throw new CurlParseError('The command must begin with "curl".');
  }
  const words = splitCommandLine(text).slice(1);
  let url: string | undefined;
  let method: string | undefined;
  const headers: KeyValuePair[] = [];
  const data: string[] = [];
  let jsonFlag = false;
  let asQuery = false;

  for (let i = 0; i < words.length; i++) {
    let flag = words[i];
    let value: string | undefined;
    const takeValue = (): string => {
      if (value !== undefined) return value;
      if (i + 1 >= words.length) throw new CurlParseError(`${flag} needs a value.`);
      return words[++i];
    };
    if (!flag.startsWith('-') || flag === '-') {
      url ??= flag;
      continue;
    }
    if (flag.startsWith('--') && flag.includes('=')) {
      // Long flags may carry their value after "=" (--url=https://…).
      const eq = flag.indexOf('=');
      value = flag.slice(eq + 1);
      flag = flag.slice(0, eq);
    } else if (
      !flag.startsWith('--') &&
      flag.length > 2 &&
      SHORT_WITH_VALUE.has(flag.slice(0, 2))
    ) {
      value = flag.slice(2);
      flag = flag.slice(0, 2);
    }
    switch (flag) {
      case '-X':
      case '--request': {
        const m = takeValue().trim();
        if (!/^[A-Za-z]+$/.test(m)) throw new CurlParseError(`"${m}" is not an HTTP method.`);
        method = m.toUpperCase();
        break;
      }
      case '-H':
      case '--header': {
        const header = splitHeader(takeValue());
        if (header) headers.push(header);
        break;
      }
      case '-u':
      case '--user':
        headers.push({ key: 'Authorization', value: basicAuth(takeValue()), enabled: true });
        break;
      case '-A':
      case '--user-agent':
        headers.push({ key: 'User-Agent', value: takeValue(), enabled: true });
        break;
      case '-b':
      case '--cookie':
        headers.push({ key: 'Cookie', value: takeValue(), enabled: true });
        break;
      case '-e':
      case '--referer':
        headers.push({ key: 'Referer', value: takeValue(), enabled: true });
        break;
      case '--url':
        url = takeValue();
        break;
      case '-G':
      case '--get':
        asQuery = true;
        break;
      default:
        if (DATA_FLAGS.has(flag)) {
          jsonFlag ||= flag === '--json';
          data.push(takeValue());
        } else if (IGNORED_WITH_VALUE.has(flag)) {
          takeValue();
        }
      // Any other flag is ignored without a value.
    }
  }

  if (!url) throw new CurlParseError('The command names no URL.');
  if (asQuery && data.length) {
    url = `${url}${url.includes('?') ? '&' : '?'}${data.join('&')}`;
    data.length = 0;
  }
  const content = data.join('&');
  const body: CurlImport['body'] = content
    ? { type: jsonFlag || isJson(content) ? 'json' : 'raw', content }
    : { type: 'none', content: '' };
  if (jsonFlag && !headers.some((h) => h.key.toLowerCase() === 'content-type')) {
    headers.push({ key: 'Content-Type', value: 'application/json', enabled: true });
  }
  // As with curl itself: data without an explicit method makes a POST.
  const finalMethod = method ?? (content ? 'POST' : 'GET');
  return { url, method: finalMethod, headers, body };
}

/** Puts what a command names into the request; name, id, collection and parameters stay. */
export function mergeCurlImport(request: ApiRequest, imported: CurlImport): ApiRequest {
  return {
    ...request,
    url: imported.url ?? request.url,
    method: imported.method,
    headers: imported.headers.length ? imported.headers : request.headers,
    body: imported.body.type !== 'none' ? imported.body : request.body,
  };
}

/** Quotes a word for a POSIX shell: nothing inside single quotes is expanded. */
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

/**
 * The request as a cURL command, URL as written (placeholders and parameters are not filled in).
 * Every value is single-quoted, so pasting the command into a shell runs nothing else.
 */
export function toCurl(request: ApiRequest): string {
  const method = /^[A-Za-z]+$/.test(request.method) ? request.method : shellQuote(request.method);
  let out = `curl -X ${method} ${shellQuote(request.url)}`;
  for (const h of request.headers) {
    if (h.enabled && h.key) out += ` -H ${shellQuote(`${h.key}: ${h.value}`)}`;
  }
  if (request.body.type !== 'none' && request.body.content) {
    out += ` -d ${shellQuote(request.body.content)}`;
  }
  return out;
}
