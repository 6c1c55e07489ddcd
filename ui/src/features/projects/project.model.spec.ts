import { guessStackFromName, joinPath, lastPathSegment, newProjectId } from './project.model';

describe('project record helpers', () => {
  it.each([
    ['Admin UI', 'angular'],
    ['angular-shop', 'angular'],
    ['React Native App', 'react'],
    ['Website', 'react'],
    ['Billing API', 'node'],
    ['node-worker', 'node'],
    ['AspNet Core', 'dotnet'],
    ['golang-tools', 'go'],
    ['Infra', 'docker'],
    ['Notes', 'unknown'],
  ])('the name %j suggests the stack %j', (name, stack) => {
    expect(guessStackFromName(name)).toBe(stack);
  });

  it.each([
    ['/srv/apps/shop', 'shop'],
    ['/srv/apps/shop///', 'shop'],
    ['shop', 'shop'],
    ['C:\\repos\\shop\\', 'shop'],
    ['/', null],
    ['~', null],
    ['/srv/..', null],
    ['', null],
  ])('the remote path %j ends in the folder %j', (remote, segment) => {
    expect(lastPathSegment(remote)).toBe(segment);
  });

  it.each([
    ['/home/me/code', 'shop', '/home/me/code/shop'],
    ['/home/me/code/', 'shop', '/home/me/code/shop'],
    ['C:\\Users\\me\\code', 'shop', 'C:\\Users\\me\\code\\shop'],
  ])('%j joined with %j is %j', (base, name, joined) => {
    expect(joinPath(base, name)).toBe(joined);
  });

  it('makes ids from the UTF-8 bytes of the path, also outside Latin-1', () => {
    expect(newProjectId('C:\\dev\\app', 1700000000000)).toBe('proj_1700000000000_QzpcZGV2');
    expect(newProjectId('/home/用户/app', 1)).toMatch(/^proj_1_[A-Za-z0-9+/=]{8}$/);
  });
});
