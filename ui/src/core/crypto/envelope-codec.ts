/**
 * The secret envelope in the browser, made and opened with Web Crypto so that it matches the
 * desktop's: RSA-OAEP (SHA-256) over the UTF-8 text, base64. A text of more than 190 bytes (one
 * OAEP block of a 2048-bit key) is sealed with a fresh AES-256-GCM key that travels in such a
 * block: "hybrid1:" base64(key block) ":" base64(nonce) ":" base64(ciphertext and tag).
 */

export const HYBRID_MARKER = 'hybrid1:';
export const SINGLE_BLOCK_LIMIT = 190;

const OAEP = { name: 'RSA-OAEP', hash: 'SHA-256' } as const;

export function toBase64(bytes: ArrayBuffer | Uint8Array): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) {
    binary += String.fromCharCode(...view.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/** Throws on anything that is not base64. */
export function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function derLength(length: number): number[] {
  if (length < 0x80) return [length];
  const bytes: number[] = [];
  for (let n = length; n > 0; n >>= 8) bytes.unshift(n & 0xff);
  return [0x80 | bytes.length, ...bytes];
}

function der(tag: number, content: Uint8Array): Uint8Array {
  return new Uint8Array([tag, ...derLength(content.length), ...content]);
}

// AlgorithmIdentifier { rsaEncryption, NULL }
const RSA_ALGORITHM = new Uint8Array([
  0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00,
]);

/** A PKCS#1 RSAPublicKey as the SubjectPublicKeyInfo that Web Crypto imports. */
export function pkcs1ToSpki(pkcs1: Uint8Array): Uint8Array<ArrayBuffer> {
  const bitString = der(0x03, new Uint8Array([0x00, ...pkcs1]));
  const body = new Uint8Array([...RSA_ALGORITHM, ...bitString]);
  return new Uint8Array(der(0x30, body));
}

const PEM_BLOCK = /-----BEGIN ([A-Z0-9 ]+)-----([\s\S]*?)-----END \1-----/;

/**
 * The SubjectPublicKeyInfo bytes of a member's public key text: the browser's base64 DER, a PEM
 * text of either label, or base64 of such a PEM text (the desktop's form, PKCS#1).
 */
export function spkiOf(publicKey: string): Uint8Array<ArrayBuffer> {
  let text = publicKey.trim();
  if (!text.startsWith('-----')) {
    try {
      const decoded = new TextDecoder('utf-8', { fatal: true }).decode(
        fromBase64(text.replace(/\s/g, '')),
      );
      if (decoded.trimStart().startsWith('-----BEGIN')) text = decoded.trim();
    } catch {
      // Not base64 of a text: the browser's own DER form, handled below.
    }
  }
  const pem = PEM_BLOCK.exec(text);
  if (pem) {
    const body = fromBase64(pem[2].replace(/\s/g, ''));
    return pem[1] === 'RSA PUBLIC KEY' ? pkcs1ToSpki(body) : body;
  }
  return fromBase64(text.replace(/-----(BEGIN|END) [^-]+-----/g, '').replace(/\s/g, ''));
}

export function importPublicKey(publicKey: string): Promise<CryptoKey> {
  return crypto.subtle.importKey('spki', spkiOf(publicKey), OAEP, false, ['encrypt']);
}

export async function sealText(key: CryptoKey, text: string): Promise<string> {
  const plain = new TextEncoder().encode(text);
  if (plain.length <= SINGLE_BLOCK_LIMIT) {
    return toBase64(await crypto.subtle.encrypt(OAEP, key, plain));
  }
  const raw = crypto.getRandomValues(new Uint8Array(32));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  try {
    const aes = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt']);
    const body = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, aes, plain);
    const wrapped = await crypto.subtle.encrypt(OAEP, key, raw);
    return `${HYBRID_MARKER}${toBase64(wrapped)}:${toBase64(iv)}:${toBase64(body)}`;
  } finally {
    raw.fill(0);
  }
}

export async function openText(key: CryptoKey, envelope: string): Promise<string> {
  const text = envelope.trim();
  let plain: ArrayBuffer;
  if (text.startsWith(HYBRID_MARKER)) {
    const parts = text.slice(HYBRID_MARKER.length).split(':');
    if (parts.length !== 3) throw new Error('Malformed envelope');
    const raw = new Uint8Array(await crypto.subtle.decrypt(OAEP, key, fromBase64(parts[0])));
    try {
      const aes = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['decrypt']);
      plain = await crypto.subtle.decrypt(
        { name: 'AES-GCM', iv: fromBase64(parts[1]) },
        aes,
        fromBase64(parts[2]),
      );
    } finally {
      raw.fill(0);
    }
  } else {
    plain = await crypto.subtle.decrypt(OAEP, key, fromBase64(text));
  }
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}
