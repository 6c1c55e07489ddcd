/** Named events of the update service's stream; the unnamed message announces a release. */
export const INVITATION_EVENT_NAMES = [
  'workspace_invitation_received',
  'workspace_invitation_accepted',
  'workspace_invitation_cancelled',
  'workspace_invitations_changed',
] as const;

export type InvitationEventName = (typeof INVITATION_EVENT_NAMES)[number];

export const UPDATE_STREAM_EVENT_NAMES = [
  'chat',
  'workspace_updated',
  'workspace_discord_update',
  ...INVITATION_EVENT_NAMES,
];

/** A bridged-channel message. */
export interface ChatEvent {
  channelId: string;
  message: unknown;
  [field: string]: unknown;
}

/** A release announcement as the stream sends it. */
export interface ReleaseAnnouncement {
  app: string;
  channel?: string;
}

/** Reads a "chat" event; both fields are required. */
export function parseChatEvent(data: string): ChatEvent {
  const value = JSON.parse(data) as Record<string, unknown> | null;
  if (
    !value ||
    typeof value !== 'object' ||
    value['channelId'] === undefined ||
    !('message' in value)
  ) {
    throw new Error('channelId and message are required');
  }
  return value as ChatEvent;
}

/** Reads an unnamed message: null when it names no version (nothing to do). */
export function parseAnnouncement(data: string): ReleaseAnnouncement | null {
  const value = JSON.parse(data) as Record<string, unknown> | null;
  const app = value && typeof value === 'object' ? value['app'] : undefined;
  if (typeof app !== 'string' || !app) return null;
  const channel = value!['channel'];
  return typeof channel === 'string' ? { app, channel } : { app };
}

/** Reconnection delay after the given number of consecutive errors: 3 s growing by 1.5 up to 30 s. */
export function updateReconnectDelay(attempts: number): number {
  return Math.min(3000 * 1.5 ** (attempts - 1), 30000);
}
