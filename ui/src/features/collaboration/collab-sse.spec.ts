import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Observable } from 'rxjs';
import { FakeEventSource } from '../../testing/fake-event-source';
import {
  NODARA_COLLAB_API_BASE_URL,
  NODARA_COLLAB_AUTH_TOKEN,
  NODARA_COLLAB_CURRENT_USER,
  NODARA_COLLAB_HTTP_FETCH,
} from './collab-seams';
import { CollabSSE, collabReconnectDelay } from './collab-sse';

const BASE = 'https://api.nodara.test/';

function setup(options: { token?: string | null; ticketStatus?: number } = {}) {
  vi.stubGlobal('EventSource', FakeEventSource);
  FakeEventSource.reset();
  const user = signal<{ id: string } | null>(null);
  const ticketRequests: { url: string; auth: string }[] = [];
  let ticketStatus = options.ticketStatus ?? 200;
  let n = 0;
  const httpFetch = vi.fn(async (url: string, init?: RequestInit) => {
    ticketRequests.push({
      url,
      auth: (init?.headers as Record<string, string>)['Authorization'],
    });
    return new Response(JSON.stringify({ ticket: `t ${++n}` }), { status: ticketStatus });
  });
  TestBed.configureTestingModule({
    providers: [
      { provide: NODARA_COLLAB_API_BASE_URL, useValue: () => BASE },
      {
        provide: NODARA_COLLAB_AUTH_TOKEN,
        useValue: async () => (options.token === undefined ? 'session-token' : options.token),
      },
      { provide: NODARA_COLLAB_CURRENT_USER, useValue: () => user() },
      { provide: NODARA_COLLAB_HTTP_FETCH, useValue: httpFetch },
    ],
  });
  const sse = TestBed.inject(CollabSSE);
  return {
    sse,
    ticketRequests,
    setTicketStatus: (s: number) => (ticketStatus = s),
    signIn: () => {
      user.set({ id: 'u1' });
      TestBed.tick();
    },
    signOut: () => {
      user.set(null);
      TestBed.tick();
    },
  };
}

/** Lets pending promise work finish without moving fake clocks (vi.waitFor would move them). */
async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

function collect<T>(stream: Observable<T>): T[] {
  const seen: T[] = [];
  stream.subscribe((v) => seen.push(v));
  return seen;
}

describe('CollabSSE', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('connects with a fresh ticket on sign-in and closes at sign-out', async () => {
    const { sse, ticketRequests, signIn, signOut } = setup();
    signIn();
    await vi.waitFor(() => expect(FakeEventSource.open().length).toBe(1));
    expect(ticketRequests).toEqual([
      { url: 'https://api.nodara.test/api/user/stream/ticket', auth: 'Bearer session-token' },
    ]);
    const stream = FakeEventSource.latest();
    expect(stream.url).toBe('https://api.nodara.test/api/user/stream?ticket=t%201');
    expect(stream.url).not.toContain('session-token');
    stream.opened();
    expect(sse.isConnected()).toBe(true);
    signOut();
    expect(stream.closed).toBe(true);
    expect(sse.isConnected()).toBe(false);
  });

  it('waits 4.8, 7.68, 12.288, 19.66 s and then 30 s for every later attempt', () => {
    expect([1, 2, 3, 4, 5, 6, 7, 12].map(collabReconnectDelay)).toEqual([
      4800, 7680, 12288, 19660, 30000, 30000, 30000, 30000,
    ]);
  });

  it('retries on that schedule while the ticket cannot be had, logging from the third attempt', async () => {
    vi.useFakeTimers();
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { sse, ticketRequests, setTicketStatus, signIn } = setup({ ticketStatus: 503 });
    signIn();
    await settle();
    expect(ticketRequests.length).toBe(1);
    for (const [attempt, delay] of [
      [1, 4800],
      [2, 7680],
      [3, 12288],
      [4, 19660],
      [5, 30000],
      [6, 30000],
    ]) {
      expect(sse.retryCount).toBe(attempt);
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(ticketRequests.length).toBe(attempt);
      await vi.advanceTimersByTimeAsync(1);
      await settle();
      expect(ticketRequests.length).toBe(attempt + 1);
    }
    expect(warnings.mock.calls.map((c) => c[0])).toEqual([
      '[CollabSSE] Connection offline/timed out. Backing off 12s (attempt 3)...',
      '[CollabSSE] Connection offline/timed out. Backing off 20s (attempt 4)...',
      '[CollabSSE] Connection offline/timed out. Backing off 30s (attempt 5)...',
      '[CollabSSE] Connection offline/timed out. Backing off 30s (attempt 6)...',
      '[CollabSSE] Connection offline/timed out. Backing off 30s (attempt 7)...',
    ]);
    // A successful opening starts over at 4.8 s.
    setTicketStatus(200);
    await vi.advanceTimersByTimeAsync(30000);
    await settle();
    expect(FakeEventSource.open().length).toBe(1);
    FakeEventSource.latest().opened();
    expect(sse.retryCount).toBe(0);
    FakeEventSource.latest().failed();
    expect(sse.retryCount).toBe(1);
  });

  it('schedules one reconnection for an error right after opening, and resumes after the last event', async () => {
    vi.useFakeTimers();
    const { ticketRequests, signIn } = setup();
    signIn();
    await settle();
    expect(FakeEventSource.open().length).toBe(1);
    const stream = FakeEventSource.latest();
    stream.opened();
    stream.send('group_created', '{"id":"g1"}', '77');
    stream.failed();
    stream.failed();
    expect(stream.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(4800);
    await settle();
    expect(FakeEventSource.instances.length).toBe(2);
    await vi.advanceTimersByTimeAsync(60000);
    expect(ticketRequests.length).toBe(2);
    expect(FakeEventSource.latest().url).toBe(
      'https://api.nodara.test/api/user/stream?ticket=t%202&lastEventId=77',
    );
  });

  it('cancels a pending reconnection at sign-out and connects nothing without a user', async () => {
    vi.useFakeTimers();
    const { ticketRequests, signIn, signOut } = setup();
    signIn();
    await vi.waitFor(() => expect(FakeEventSource.open().length).toBe(1));
    FakeEventSource.latest().failed();
    signOut();
    await vi.advanceTimersByTimeAsync(120000);
    expect(ticketRequests.length).toBe(1);
    expect(FakeEventSource.open()).toEqual([]);
  });

  it('retries without asking for a ticket while there is no token', async () => {
    vi.useFakeTimers();
    const { sse, ticketRequests, signIn } = setup({ token: null });
    signIn();
    await vi.waitFor(() => expect(sse.retryCount).toBe(1));
    expect(ticketRequests).toEqual([]);
    expect(FakeEventSource.instances).toEqual([]);
  });

  it('hands each event, parsed, to its stream', async () => {
    const { sse, signIn } = setup();
    const chat = collect(sse.chatEvents$);
    const channel = collect(sse.nativeChannelMessageEvents$);
    const dm = collect(sse.dmEvents$);
    const signals = collect(sse.callSignalEvents$);
    const rooms = collect(sse.callRoomEvents$);
    const voice = collect(sse.voiceChannelEvents$);
    const contacts = collect(sse.contactEvents$);
    const invitations = collect(sse.workspaceInvitationEvents$);
    const groups = collect(sse.groupEvents$);
    const discord = collect(sse.workspaceDiscordUpdate$);
    const workspace = collect(sse.workspaceUpdated$);
    signIn();
    await vi.waitFor(() => expect(FakeEventSource.open().length).toBe(1));
    const s = FakeEventSource.latest();
    s.send('chat', '{"channelId":"c","message":{"id":1}}');
    s.send('native_channel_message', '{"channelId":"c","id":"m"}');
    s.send('dm_received', '{"type":"history_deleted","contactId":"u2"}');
    s.send('call_signal', '{"kind":"offer"}');
    s.send('call_room_participant_joined', '{"userId":"u2"}');
    s.send('call_room_participant_left', '{"userId":"u3"}');
    s.send('call_room_invited', '{"roomId":"r"}');
    s.send('voice_channel_participant_changed', '{"channelId":"v"}');
    s.send('contact_request_received', '{"name":"Bo"}');
    s.send('workspace_invitation_declined', '{"id":"i"}');
    s.send('group_member_removed', '{"groupId":"g"}');
    s.send('workspace_discord_update', ' ');
    s.send('workspace_discord_update', ' ws-1 ');
    s.send('workspace_updated', '');
    s.send('', '{"app":"9.9.9"}');
    s.send('never_heard_of', '{}');

    expect(chat).toEqual([{ channelId: 'c', message: { id: 1 } }]);
    expect(channel).toEqual([{ channelId: 'c', id: 'm' }]);
    expect(dm).toEqual([{ type: 'history_deleted', contactId: 'u2' }]);
    expect(signals).toEqual([{ kind: 'offer' }]);
    expect(rooms).toEqual([
      { userId: 'u2', type: 'joined' },
      { userId: 'u3', type: 'left' },
      { type: 'call_room_invited', payload: { roomId: 'r' } },
    ]);
    expect(voice).toEqual([{ channelId: 'v' }]);
    expect(contacts).toEqual([{ type: 'contact_request_received', payload: { name: 'Bo' } }]);
    expect(invitations).toEqual([{ type: 'workspace_invitation_declined', payload: { id: 'i' } }]);
    expect(groups).toEqual([{ type: 'group_member_removed', payload: { groupId: 'g' } }]);
    expect(discord).toEqual(['ws-1']);
    expect(workspace.length).toBe(1);
  });

  it.each([
    ['chat', true],
    ['native_channel_message', true],
    ['dm_received', true],
    ['call_signal', true],
    ['group_created', false],
    ['contact_removed', false],
  ])('drops unreadable %s data (logged: %s)', async (name, logged) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { sse, signIn } = setup();
    const all = [sse.chatEvents$, sse.dmEvents$, sse.groupEvents$, sse.contactEvents$].map((s) =>
      collect<unknown>(s),
    );
    signIn();
    await vi.waitFor(() => expect(FakeEventSource.open().length).toBe(1));
    FakeEventSource.latest().send(name, '{not json');
    expect(all.flat()).toEqual([]);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(
      logged ? [`[CollabSSE] Failed to parse ${name} event:`] : [],
    );
  });
});
