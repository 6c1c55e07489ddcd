import { DestroyRef, Injectable, effect, inject, signal, untracked } from '@angular/core';
import { Observable, Subject } from 'rxjs';
import {
  NODARA_COLLAB_API_BASE_URL,
  NODARA_COLLAB_AUTH_TOKEN,
  NODARA_COLLAB_CURRENT_USER,
  NODARA_COLLAB_HTTP_FETCH,
} from './collab-seams';
import { ServerEventStream, streamAddress } from './stream/server-event-stream';
import { fetchTicketTransport, requestStreamTicket, serviceBase } from './stream/stream-ticket';

const TAG = '[CollabSSE]';
const STREAM_PATH = '/api/user/stream';

/** An event passed on with its name, e.g. {type: "group_created", payload: {...}}. */
export interface TypedEvent<T = unknown> {
  type: string;
  payload: T;
}

export type EventData = Record<string, unknown>;

const CALL_ROOM_EVENTS = [
  'call_room_invited',
  'call_room_accepted',
  'call_room_declined',
  'call_dm_cancelled',
  'call_room_chat',
  'group_call_ended',
  'call_room_left',
];
const CONTACT_EVENTS = [
  'contact_request_received',
  'contact_request_accepted',
  'contact_request_declined',
  'contact_removed',
];
const INVITATION_EVENTS = [
  'workspace_invitation_received',
  'workspace_invitation_accepted',
  'workspace_invitation_declined',
  'workspace_invitation_cancelled',
];
const GROUP_EVENTS = [
  'group_created',
  'group_updated',
  'group_deleted',
  'group_member_added',
  'group_member_removed',
];
/** Events whose unreadable data is worth an error in the console; the rest are dropped quietly. */
const LOGGED_PARSE_FAILURES = new Set([
  'chat',
  'native_channel_message',
  'dm_received',
  'call_signal',
]);

/** Reconnection delay after the given number of attempts: 4.8 s growing by 1.6 up to 30 s. */
export function collabReconnectDelay(retryCount: number): number {
  return Math.min(30000, Math.floor(3000 * 1.6 ** Math.min(retryCount, 6)));
}

/**
 * The signed-in user's push channel: messages, calls, contacts, invitations, groups and workspace
 * changes arrive here and are handed, parsed, to the service that owns them. It sends nothing.
 */
@Injectable({ providedIn: 'root' })
export class CollabSSE {
  private readonly baseUrl = inject(NODARA_COLLAB_API_BASE_URL, { optional: true });
  private readonly authToken = inject(NODARA_COLLAB_AUTH_TOKEN, { optional: true });
  private readonly currentUser = inject(NODARA_COLLAB_CURRENT_USER, { optional: true });
  private readonly httpFetch = inject(NODARA_COLLAB_HTTP_FETCH, { optional: true });

  readonly isConnected = signal(false);
  retryCount = 0;

  private readonly chat = new Subject<EventData>();
  private readonly nativeChannelMessage = new Subject<EventData>();
  private readonly dm = new Subject<EventData>();
  private readonly callSignal = new Subject<EventData>();
  private readonly callRoom = new Subject<EventData>();
  private readonly voiceChannel = new Subject<EventData>();
  private readonly contact = new Subject<TypedEvent>();
  private readonly workspaceInvitation = new Subject<TypedEvent>();
  private readonly group = new Subject<TypedEvent>();
  private readonly workspaceDiscord = new Subject<string>();
  private readonly workspaceChanged = new Subject<void>();

  readonly chatEvents$: Observable<EventData> = this.chat.asObservable();
  readonly nativeChannelMessageEvents$: Observable<EventData> =
    this.nativeChannelMessage.asObservable();
  readonly dmEvents$: Observable<EventData> = this.dm.asObservable();
  readonly callSignalEvents$: Observable<EventData> = this.callSignal.asObservable();
  readonly callRoomEvents$: Observable<EventData> = this.callRoom.asObservable();
  readonly voiceChannelEvents$: Observable<EventData> = this.voiceChannel.asObservable();
  readonly contactEvents$: Observable<TypedEvent> = this.contact.asObservable();
  readonly workspaceInvitationEvents$: Observable<TypedEvent> =
    this.workspaceInvitation.asObservable();
  readonly groupEvents$: Observable<TypedEvent> = this.group.asObservable();
  readonly workspaceDiscordUpdate$: Observable<string> = this.workspaceDiscord.asObservable();
  readonly workspaceUpdated$: Observable<void> = this.workspaceChanged.asObservable();

  /** Per event name: what its parsed data becomes. */
  private readonly routes = new Map<string, (data: unknown, name: string) => void>([
    ['chat', (d) => this.chat.next(d as EventData)],
    ['native_channel_message', (d) => this.nativeChannelMessage.next(d as EventData)],
    ['dm_received', (d) => this.dm.next(d as EventData)],
    ['call_signal', (d) => this.callSignal.next(d as EventData)],
    ['call_room_participant_joined', (d) => this.callRoom.next({ ...asObject(d), type: 'joined' })],
    ['call_room_participant_left', (d) => this.callRoom.next({ ...asObject(d), type: 'left' })],
    ...CALL_ROOM_EVENTS.map(
      (n) => [n, (d: unknown) => this.callRoom.next({ type: n, payload: d })] as const,
    ),
    ['voice_channel_participant_changed', (d) => this.voiceChannel.next(d as EventData)],
    ...CONTACT_EVENTS.map(
      (n) => [n, (d: unknown) => this.contact.next({ type: n, payload: d })] as const,
    ),
    ...INVITATION_EVENTS.map(
      (n) => [n, (d: unknown) => this.workspaceInvitation.next({ type: n, payload: d })] as const,
    ),
    ...GROUP_EVENTS.map(
      (n) => [n, (d: unknown) => this.group.next({ type: n, payload: d })] as const,
    ),
  ]);

  private readonly stream = new ServerEventStream([
    ...this.routes.keys(),
    'workspace_discord_update',
    'workspace_updated',
  ]);
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  /** Bumped by every connect and disconnect, so an outdated ticket request opens nothing. */
  private attempt = 0;

  constructor() {
    effect(() => {
      const user = this.currentUser?.() ?? null;
      untracked(() => {
        if (user) {
          this.retryCount = 0;
          void this.connect();
        } else {
          this.disconnect();
          this.stream.reset();
        }
      });
    });
    inject(DestroyRef).onDestroy(() => this.disconnect());
  }

  async connect(): Promise<void> {
    this.stream.close();
    const attempt = ++this.attempt;
    const base = this.baseUrl?.() ?? null;
    let token: string | null;
    try {
      token = (await this.authToken?.()) ?? null;
    } catch {
      token = null;
    }
    if (attempt !== this.attempt) return;
    if (!base || !token) {
      this.scheduleReconnect();
      return;
    }
    let ticket: string;
    try {
      const transport = fetchTicketTransport(this.httpFetch ?? fetch.bind(globalThis));
      ticket = await requestStreamTicket(base, token, transport);
    } catch {
      if (attempt === this.attempt) this.scheduleReconnect();
      return;
    }
    if (attempt !== this.attempt) return;
    const address = streamAddress(serviceBase(base), STREAM_PATH, ticket, this.stream.lastEventId);
    this.stream.open(address, {
      open: () => {
        this.isConnected.set(true);
        this.retryCount = 0;
      },
      error: () => {
        this.isConnected.set(false);
        this.stream.close();
        this.scheduleReconnect();
      },
      event: (name, data) => this.receive(name, data),
    });
  }

  disconnect(): void {
    this.attempt++;
    this.stream.close();
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    this.isConnected.set(false);
  }

  private scheduleReconnect(): void {
    if (this.reconnectTimer !== null) return;
    this.retryCount++;
    const delay = collabReconnectDelay(this.retryCount);
    if (this.retryCount >= 3) {
      console.warn(
        `${TAG} Connection offline/timed out. Backing off ${Math.round(delay / 1000)}s (attempt ${this.retryCount})...`,
      );
    }
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.connect();
    }, delay);
  }

  /** Hands one event to its stream; unknown names and unnamed messages are not for this module. */
  private receive(name: string, data: string): void {
    if (name === 'workspace_updated') {
      this.workspaceChanged.next();
      return;
    }
    if (name === 'workspace_discord_update') {
      const id = data.trim();
      if (id) this.workspaceDiscord.next(id);
      return;
    }
    const route = this.routes.get(name);
    if (!route) return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(data);
    } catch (e) {
      if (LOGGED_PARSE_FAILURES.has(name))
        console.error(`${TAG} Failed to parse ${name} event:`, e);
      return;
    }
    route(parsed, name);
  }
}

function asObject(value: unknown): EventData {
  return value && typeof value === 'object' ? (value as EventData) : {};
}
