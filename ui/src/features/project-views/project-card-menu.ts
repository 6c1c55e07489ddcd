import { ChangeDetectionStrategy, Component, DestroyRef, inject } from '@angular/core';
import { ProjectActions } from './project-actions';

const MENU_CLOSE_DELAY_MS = 700;

/**
 * The actions menu of one project card. It is drawn outside the card grid, whose scrolling
 * viewport would otherwise clip it.
 */
@Component({
  selector: 'app-project-card-menu',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="catcher" (click)="actions.cardMenu.set(null)" aria-hidden="true"></div>
    @if (actions.cardMenu(); as m) {
      <div
        class="menu"
        role="menu"
        data-testid="project-menu"
        [style.top.px]="m.top"
        [style.left.px]="m.left"
        (mouseleave)="menuLeave()"
        (mouseenter)="menuEnter()"
      >
        @if (tunnel(m.project.id)) {
          <button type="button" role="menuitem" (click)="close(); actions.openTunnelUrl(m.project)">
            Open Tunnel URL
          </button>
          <button type="button" role="menuitem" (click)="close(); actions.stopTunnel(m.project)">
            Stop Tunnel
          </button>
        } @else {
          <button type="button" role="menuitem" (click)="close(); actions.exposePort(m.project)">
            Expose Port (Tunnel)
          </button>
        }
        <button type="button" role="menuitem" (click)="close(); actions.edit(m.project.id)">
          Edit Project
        </button>
        <button type="button" role="menuitem" (click)="close(); actions.openFolder(m.project)">
          Open folder
        </button>
        <button type="button" role="menuitem" (click)="close(); actions.openTerminal(m.project)">
          Open terminal
        </button>
        <button type="button" role="menuitem" (click)="close(); actions.runTests(m.project.id)">
          Run Tests
        </button>
        <button type="button" role="menuitem" (click)="close(); actions.openApiClient(m.project)">
          Open API Client
        </button>
        <button
          type="button"
          role="menuitem"
          (click)="close(); actions.openMoveCopy(m.project.id, 'move')"
        >
          Move to Workspace
        </button>
        <button
          type="button"
          role="menuitem"
          (click)="close(); actions.openMoveCopy(m.project.id, 'copy')"
        >
          Copy to Workspace
        </button>
        @if (m.project.isCloned && m.project.repoUrl) {
          <button type="button" role="menuitem" (click)="close(); actions.offload(m.project.id)">
            Offload Files
          </button>
        }
        <button
          type="button"
          role="menuitem"
          class="danger"
          (click)="close(); actions.removeFromWorkspace(m.project.id)"
        >
          Remove from Workspace
        </button>
      </div>
    }
  `,
  styles: `
    .catcher {
      position: fixed;
      inset: 0;
      z-index: 79;
    }
    .menu {
      position: fixed;
      z-index: 80;
      width: 232px;
      display: flex;
      flex-direction: column;
      padding: 0.3rem;
      background: #151a24;
      border: 1px solid #2f3645;
      border-radius: 0.6rem;
      box-shadow: 0 12px 30px rgb(0 0 0 / 50%);
    }
    .menu button {
      font: inherit;
      font-size: 0.85rem;
      color: inherit;
      cursor: pointer;
      border: none;
      border-radius: 0.35rem;
      background: none;
      text-align: left;
      padding: 0.45rem 0.6rem;
    }
    .menu button:hover {
      background: #1f2533;
    }
    .menu button.danger {
      color: #f87171;
    }
  `,
})
export class ProjectCardMenu {
  protected readonly actions = inject(ProjectActions);
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    inject(DestroyRef).onDestroy(() => clearTimeout(this.timer));
  }

  protected tunnel(id: string): boolean {
    return this.actions.hasTunnel(id);
  }

  protected menuLeave(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.actions.cardMenu.set(null), MENU_CLOSE_DELAY_MS);
  }

  protected menuEnter(): void {
    clearTimeout(this.timer);
  }

  protected close(): void {
    this.actions.cardMenu.set(null);
  }
}
