import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Project } from '../projects';
import { ProjectActions } from './project-actions';
import { ProjectCard } from './project-card';

function project(id: string): Project {
  return {
    id,
    name: `project-${id}`,
    path: `/work/${id}`,
    type: 'local',
    icon: 'box',
    ide: 'vscode',
    stack: 'node',
    isCloned: true,
    environments: [{ name: 'staging', url: `https://${id}.example`, branch: 'main' }],
  } as unknown as Project;
}

describe('ProjectCard', () => {
  // A grid hands a drawn card another project when its list changes: nothing the card showed for
  // the first project may stay on the second.
  it('starts afresh when it is handed another project', async () => {
    const runs: (() => void)[] = [];
    const actions = {
      runner: null,
      cardMenu: signal(null),
      run: () => new Promise<void>((resolve) => runs.push(resolve)),
      openIde: () => Promise.resolve(true),
    };
    TestBed.configureTestingModule({ providers: [{ provide: ProjectActions, useValue: actions }] });
    const fixture = TestBed.createComponent(ProjectCard);
    fixture.componentRef.setInput('project', project('a'));
    await fixture.whenStable();
    const card = fixture.nativeElement as HTMLElement;
    const button = (testId: string) =>
      card.querySelector<HTMLButtonElement>(`[data-testid="${testId}"]`)!;
    const tab = (name: string) =>
      Array.from(card.querySelectorAll<HTMLButtonElement>('.env-tabs button')).find(
        (b) => b.textContent?.trim() === name,
      )!;

    button('start').click();
    button('open-ide').click();
    tab('staging').click();
    await fixture.whenStable();
    expect(button('start').disabled).toBe(true);
    expect(button('open-ide').textContent).toContain('Launched');
    expect(tab('staging').classList).toContain('on');

    fixture.componentRef.setInput('project', project('b'));
    await fixture.whenStable();
    expect(card.getAttribute('data-project-id')).toBe('b');
    expect(button('start').disabled).toBe(false);
    expect(button('start').textContent).toContain('Start');
    expect(button('open-ide').textContent).toContain('Open IDE');
    expect(tab('local').classList).toContain('on');

    // The first project's start ending later does not end the second one's on the card.
    button('start').click();
    await fixture.whenStable();
    expect(button('start').disabled).toBe(true);
    // The same settling that shows the second run's end below shows that the first one's did nothing.
    const settle = async () => {
      await new Promise((resolve) => setTimeout(resolve));
      await fixture.whenStable();
    };
    runs[0]();
    await settle();
    expect(button('start').disabled).toBe(true);
    runs[1]();
    await settle();
    expect(button('start').disabled).toBe(false);
  });
});
