/**
 * For tests: answers the native batch decryption the way the device does, one outcome per
 * envelope, from the test's own single-envelope opener (which throws the CommandError text).
 */
export function batchOf(
  openOne: (envelope: string) => string,
  args: Record<string, unknown>,
): ({ value: string } | { error: string })[] {
  const envelopes = JSON.parse(String(args['encryptedBase64List'])) as string[];
  return envelopes.map((envelope) => {
    try {
      return { value: openOne(envelope) };
    } catch (e) {
      return { error: String(e) };
    }
  });
}
