import { TestBed } from '@angular/core/testing';
import { ToastService } from '../../core/toast/toast.service';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { ApiClientView } from './api-client-view';
import { ApiRequest, ApiResponse, draftRequest } from './core/api-request.model';
import { ApiClientService } from './services/api-client.service';
import { ApiCollection, ApiCollectionStore } from './services/api-collection.store';
import { ApiHistoryStore } from './services/history.store';

const answer = (n: number): ApiResponse => ({
  status: 200,
  statusText: 'OK',
  headers: {},
  body: `{"n":${n}}`,
  bodyType: 'json',
  size: 7,
  time: n,
  timestamp: '',
});

const saved: ApiRequest = {
  ...draftRequest(),
  id: 'r1',
  name: 'List',
  collectionId: 'c1',
  url: 'http://h/list',
};

describe('ApiClientView', () => {
  async function setup() {
    const env = setupDataLayer();
    const col: ApiCollection = {
      id: 'c1',
      name: 'Users',
      workspaceId: 'w',
      folders: [],
      requests: [saved],
    };
    env.storeFile('nodara_api_collections_u1.bin').set('collections', [col]);
    env.signIn('u1');
    const collections = TestBed.inject(ApiCollectionStore);
    const history = TestBed.inject(ApiHistoryStore);
    await collections.awaitHydration();
    await history.awaitHydration();
    const client = TestBed.inject(ApiClientService);
    let sent = 0;
    const send = vi.spyOn(client, 'sendRequest').mockImplementation(async () => answer(++sent));
    const fixture = TestBed.createComponent(ApiClientView);
    fixture.detectChanges();
    await fixture.whenStable();
    const view = fixture.componentInstance;
    const toasts = TestBed.inject(ToastService);
    return {
      env,
      view,
      fixture,
      send,
      client,
      collections,
      history,
      toastTexts: () => toasts.toasts().map((t) => `${t.title}: ${t.message}`),
      element: () => fixture.nativeElement as HTMLElement,
    };
  }

  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    removeFakeShell();
  });

  it('sends, records history and walks back through earlier responses with undo', async () => {
    const { view, history, toastTexts } = await setup();
    view['onSelectRequest'](saved);
    for (let i = 0; i < 11; i++) await view['onSendRequest'](view['activeRequest']());
    expect(view['response']()?.time).toBe(11);
    expect(history.history()).toHaveLength(11);
    expect(view['canUndo']()).toBe(true);
    const seen: number[] = [];
    while (view['canUndo']()) {
      view['onUndoResponse']();
      seen.push(view['response']()!.time);
    }
    expect(seen).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
    expect(toastTexts()).toContain('Response Restored: Restored previous response from history.');
  });

  it('an empty URL never sends; a failure toasts its text and clears loading', async () => {
    const { view, send, toastTexts } = await setup();
    await view['onSendRequest'](draftRequest());
    expect(send).not.toHaveBeenCalled();
    send.mockRejectedValueOnce(new Error('request not sent: Could not resolve host: nowhere'));
    await view['onSendRequest']({ ...draftRequest(), url: 'nowhere' });
    expect(toastTexts()).toContain(
      'Request Failed: request not sent: Could not resolve host: nowhere',
    );
    expect(view['isLoading']()).toBe(false);
  });

  it('saving a history entry asks for a collection and really adds it before reporting', async () => {
    const { view, history, collections, env, toastTexts } = await setup();
    await view['onSendRequest'](saved);
    const entry = history.history()[0];
    view['onSelectRequest'](entry);
    await view['onSave'](view['activeRequest']());
    expect(toastTexts()).toEqual([]);
    expect(view['savingAs']()).not.toBeNull();
    expect(view['saveAsName']()).toBe('List (Copy)');

    await view['onSaveAsConfirm']({ value: 'Copy', selectValue: '' });
    expect(toastTexts()).toEqual([
      'Save Failed: You must select a collection to save the request.',
    ]);
    expect(view['savingAs']()).not.toBeNull();

    await view['onSaveAsConfirm']({ value: ' Copy ', selectValue: 'c1' });
    const names = collections.get('c1')!.requests.map((r) => r.name);
    expect(names).toEqual(['List', 'Copy']);
    const file = env
      .storeFile('nodara_api_collections_u1.bin')
      .get('collections') as ApiCollection[];
    expect(file[0].requests.map((r) => r.name)).toEqual(['List', 'Copy']);
    expect(toastTexts()).toContain('Request Saved: "Copy" saved to collection.');
    expect(view['activeRequest']().id).not.toBe(entry.id);
    expect(view['activeRequest']().collectionId).toBe('c1');
  });

  it('saves a selected request in place with the save shortcut', async () => {
    const { view, collections, toastTexts } = await setup();
    view['onSelectRequest'](saved);
    view['onRequestChange']({ ...view['activeRequest'](), url: 'http://h/changed' });
    const key = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
    document.dispatchEvent(key);
    await collections.flushWrites();
    await new Promise((r) => setTimeout(r, 0));
    expect(key.defaultPrevented).toBe(true);
    expect(collections.get('c1')!.requests[0].url).toBe('http://h/changed');
    expect(toastTexts()).toEqual(['Request Saved: "List" saved successfully.']);
  });

  it('fills the builder from a handed-over command and drops text that is not one', async () => {
    const { view, client, fixture } = await setup();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    client.setPendingCurlImport("curl -X PUT 'http://h/x' -H 'A: 1' -d '{\"a\":1}'");
    fixture.detectChanges();
    await fixture.whenStable();
    expect(view['activeRequest']()).toMatchObject({
      method: 'PUT',
      url: 'http://h/x',
      headers: [{ key: 'A', value: '1', enabled: true }],
      body: { type: 'json', content: '{"a":1}' },
    });
    expect(client.pendingCurlImport()).toBeNull();
    client.setPendingCurlImport('rm -rf /');
    fixture.detectChanges();
    await fixture.whenStable();
    expect(view['activeRequest']().url).toBe('http://h/x');
    expect(client.pendingCurlImport()).toBeNull();
  });

  it('imports through the dialog with a clear error for a malformed command', async () => {
    const { view, toastTexts } = await setup();
    view['onImportConfirm']({ value: "curl 'http://h" });
    expect(toastTexts()).toEqual([
      'Import Failed: Could not parse a valid cURL command.\nA single quote is not closed.',
    ]);
    view['onImportConfirm']({ value: 'curl http://h/ok' });
    expect(view['activeRequest']().url).toBe('http://h/ok');
    expect(toastTexts()).toContain('cURL Imported: Request populated from cURL.');
  });

  it('shows the response body as text, coloured, never as markup', async () => {
    const { view, fixture, element } = await setup();
    view['onSelectRequest'](saved);
    vi.mocked(TestBed.inject(ApiClientService).sendRequest).mockResolvedValueOnce({
      ...answer(1),
      body: '{"html":"<img src=x onerror=alert(1)>","ok":true}',
    });
    await view['onSendRequest'](saved);
    for (let i = 0; i < 5; i++) {
      fixture.detectChanges();
      await fixture.whenStable();
    }
    const body = element().querySelector('[data-testid="response-body"]');
    expect(body).not.toBeNull();
    expect(element().querySelector('img')).toBeNull();
    expect(element().querySelector('.tk-key')?.textContent).toBe('"html"');
    expect(element().querySelector('[data-testid="response-status"]')?.textContent).toContain(
      '200 OK',
    );
  });
});
