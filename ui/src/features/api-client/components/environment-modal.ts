import {
  ChangeDetectionStrategy,
  Component,
  ViewEncapsulation,
  computed,
  inject,
  output,
  signal,
} from '@angular/core';
import { ConfirmModal, Icon } from '../../../shared';
import { EnvironmentVariable, newVariable } from '../core/api-request.model';
import { ApiEnvironmentService } from '../services/environment.service';

/** The environment editor: the list on the left, the selected one's variables on the right. */
@Component({
  selector: 'app-api-environment-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  // Shares the API Explorer's look: its rules are scoped by their own class names.
  encapsulation: ViewEncapsulation.None,
  imports: [ConfirmModal, Icon],
  templateUrl: './environment-modal.html',
  styleUrl: './environment-modal.css',
})
export class ApiEnvironmentModal {
  protected readonly service = inject(ApiEnvironmentService);
  // eslint-disable-next-line @angular-eslint/no-output-native -- the bar binds (close) to hide it
  readonly close = output<void>();

  protected readonly selectedId = signal<string | null>(
    this.service.activeEnvironment()?.id ?? this.service.environments()[0]?.id ?? null,
  );
  protected readonly selected = computed(
    () => this.service.environments().find((e) => e.id === this.selectedId()) ?? null,
  );
  /** A copy of the selected environment's variables, edited here and written back whole. */
  protected readonly variables = signal<EnvironmentVariable[]>(
    structuredClone(this.selected()?.variables ?? []),
  );
  protected readonly revealed = signal<ReadonlySet<number>>(new Set());
  protected readonly deleting = signal<string | null>(null);
  protected readonly placeholderHint = 'Reference in URL or body with {{variable_name}}';

  protected select(id: string): void {
    this.selectedId.set(id);
    this.variables.set(structuredClone(this.selected()?.variables ?? []));
    this.revealed.set(new Set());
  }

  protected edit(index: number, patch: Partial<EnvironmentVariable>): void {
    this.write(this.variables().map((v, i) => (i === index ? { ...v, ...patch } : v)));
  }

  protected add(): void {
    this.write([...this.variables(), newVariable()]);
  }

  protected remove(index: number): void {
    this.write(this.variables().filter((_, i) => i !== index));
    this.revealed.set(new Set());
  }

  protected toggleReveal(index: number): void {
    const next = new Set(this.revealed());
    if (next.has(index)) next.delete(index);
    else next.add(index);
    this.revealed.set(next);
  }

  protected confirmDelete(): void {
    const id = this.deleting();
    this.deleting.set(null);
    if (!id) return;
    this.service.removeEnvironment(id);
    if (this.selectedId() === id) {
      const first = this.service.environments()[0];
      if (first) this.select(first.id);
      else {
        this.selectedId.set(null);
        this.variables.set([]);
      }
    }
  }

  private write(list: EnvironmentVariable[]): void {
    this.variables.set(list);
    const id = this.selectedId();
    if (id) this.service.updateEnvironment(id, { variables: structuredClone(list) });
  }
}
