// Runs in Chromium: the browser path of the vault with real Web Crypto. Opening 1,000 records
// (all decrypted at once, as the vault loads), sharing one value with 50 members (one envelope
// each, one after another, each key imported anew as the share does), and the vault filter over
// 1,000 records per keystroke.
import {
  importPublicKey,
  openText,
  sealText,
  toBase64,
} from '../../src/core/crypto/envelope-codec';
import {
  VaultSecret,
  detectSecretCategory,
  filterSecrets,
} from '../../src/features/vault/vault.model';

const OAEP = { name: 'RSA-OAEP', hash: 'SHA-256' } as const;

async function keyPair() {
  const pair = await crypto.subtle.generateKey(
    { ...OAEP, modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]) },
    false,
    ['encrypt', 'decrypt'],
  );
  return { pair, text: toBase64(await crypto.subtle.exportKey('spki', pair.publicKey)) };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function runBench(rounds: number) {
  const me = await keyPair();
  const own = await importPublicKey(me.text);
  const names = [
    'DATABASE_URL',
    'STRIPE_SECRET_KEY',
    'GITHUB_TOKEN',
    'OPENAI_API_KEY',
    'SSH_DEPLOY_KEY',
    'PORT',
  ];
  const records: VaultSecret[] = [];
  for (let i = 0; i < 1000; i++) {
    const name = `${names[i % names.length]}_${i}`;
    const value = i % 10 === 0 ? 'c'.repeat(1200) : `value-${i}-${'x'.repeat(30)}`;
    records.push({
      id: `sec_${i}`,
      name,
      encryptedValue: await sealText(own, value),
      category: detectSecretCategory(name),
      environment: (['development', 'staging', 'production', 'global'] as const)[i % 4],
      notes: i % 3 ? `rotated in week ${i % 52}` : undefined,
      username: i % 5 ? undefined : `svc-${i}`,
      isRevealed: false,
      createdAt: i,
      updatedAt: i,
      workspaceId: `ws_${i % 20}`,
      isCloudSynced: false,
    });
  }
  const opens: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    await Promise.all(records.map((rec) => openText(me.pair.privateKey, rec.encryptedValue)));
    opens.push(performance.now() - t);
  }
  const members = await Promise.all(Array.from({ length: 50 }, () => keyPair()));
  const shares: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    for (const m of members) await sealText(await importPublicKey(m.text), 'postgres://u:p@db/app');
    shares.push(performance.now() - t);
  }
  const typed = 'stripe_secret_key_99';
  const keystrokes: number[] = [];
  for (let r = 0; r < rounds; r++) {
    for (let n = 1; n <= typed.length; n++) {
      const t = performance.now();
      filterSecrets(records, {
        query: typed.slice(0, n),
        category: 'all',
        environment: 'all',
        workspaceId: 'all',
      });
      keystrokes.push(performance.now() - t);
    }
  }
  return {
    opens,
    openMedian: median(opens),
    shares,
    shareMedian: median(shares),
    keystrokeMedian: median(keystrokes),
    keystrokeMax: Math.max(...keystrokes),
  };
}

(window as unknown as { runBench: typeof runBench }).runBench = runBench;
