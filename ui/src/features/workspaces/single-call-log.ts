import { errorText } from '../../core/native/invoke-native';
import { isOffline } from './cloud-api';

/**
 * Single changes are sent in the background; only their outcome is logged. A failure is
 * repaired by the next full sync (new items, orders, tombstones) or overwritten by it.
 */
export function logSingleCall(request: Promise<unknown>, what: string, isDelete = false): void {
  request.then(
    () => console.info(`[Sync] ${what}: Salvo na nuvem com sucesso!`),
    (e) => {
      const line = `[Sync] Falha ao salvar ${what} na nuvem:`;
      const detail = isDelete ? 'the deletion stays queued for the next sync' : errorText(e);
      if (isOffline(e)) console.warn(line, detail);
      else console.error(line, detail, isDelete ? errorText(e) : '');
    },
  );
}
