// A stand-in for GitHub's OAuth and user API on loopback, for browser sign-in tests. The user API
// answers only with the access token it handed out, and lists `account.repos` (GitHub's repository
// objects) 100 to a page as GitHub does.
import { createServer } from 'node:http';

const ACCESS_TOKEN = 'fake-access-token';

export async function startFakeGithub(account) {
  const seen = { repoListings: 0 };
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const json = (status, body) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (req.method === 'GET' && url.pathname === '/login/oauth/authorize') {
      // The user "approves" at once: back to the service with a code.
      const back = new URL(url.searchParams.get('redirect_uri'));
      back.searchParams.set('code', 'fake-code');
      back.searchParams.set('state', url.searchParams.get('state'));
      res.writeHead(302, { Location: back.toString() });
      res.end();
    } else if (req.method === 'POST' && url.pathname === '/login/oauth/access_token') {
      req.resume();
      req.on('end', () => json(200, { access_token: ACCESS_TOKEN, scope: 'repo,read:user' }));
    } else if (
      url.pathname.startsWith('/user') &&
      req.headers.authorization !== `Bearer ${ACCESS_TOKEN}`
    ) {
      json(401, { message: 'Bad credentials' });
    } else if (req.method === 'GET' && url.pathname === '/user/repos') {
      seen.repoListings++;
      const perPage = Math.min(Number(url.searchParams.get('per_page') ?? 30), 100);
      const page = Number(url.searchParams.get('page') ?? 1);
      json(200, (account.repos ?? []).slice((page - 1) * perPage, page * perPage));
    } else if (req.method === 'GET' && url.pathname === '/user') {
      json(200, { id: account.id, login: account.login, name: account.name, avatar_url: '' });
    } else if (req.method === 'GET' && url.pathname === '/user/emails') {
      json(200, [{ email: account.email, primary: true, verified: true }]);
    } else {
      json(404, { message: 'Not Found' });
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    accessToken: ACCESS_TOKEN,
    seen,
    close: () => new Promise((ok) => server.close(ok)),
  };
}
