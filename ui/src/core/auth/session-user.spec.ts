import { sessionUserFromToken } from './session-user';

function token(claims: unknown): string {
  const b64url = (s: string) =>
    btoa(String.fromCharCode(...new TextEncoder().encode(s)))
      .replace(/\+/g, '-')
      .replace(/\//g, '_')
      .replace(/=+$/, '');
  return `${b64url('{"alg":"HS256"}')}.${b64url(JSON.stringify(claims))}.sig`;
}

describe('session user from token claims', () => {
  it('maps every claim', () => {
    expect(
      sessionUserFromToken(
        token({
          sub: 'u1',
          email: 'ana@example.com',
          name: 'Ana Müller',
          avatar_url: 'https://img/a.png',
          provider: 'local',
          global_role: 'admin',
        }),
      ),
    ).toEqual({
      id: 'u1',
      email: 'ana@example.com',
      name: 'Ana Müller',
      avatarUrl: 'https://img/a.png',
      provider: 'local',
      globalRole: 'admin',
    });
  });

  it('defaults the provider to github and the role to user', () => {
    expect(sessionUserFromToken(token({ sub: 42, email: 'b@example.com' }))).toEqual({
      id: '42',
      email: 'b@example.com',
      name: '',
      avatarUrl: null,
      provider: 'github',
      globalRole: 'user',
    });
  });

  it.each([
    ['not a JWT', 'abc'],
    ['payload not JSON', 'a.bm90IGpzb24.c'],
    ['no subject', token({ email: 'x@example.com' })],
    ['array payload', token([1, 2])],
  ])('rejects %s', (_, t) => {
    expect(() => sessionUserFromToken(t)).toThrow();
  });
});
