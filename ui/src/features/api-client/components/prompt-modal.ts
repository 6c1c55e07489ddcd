import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  afterNextRender,
  computed,
  input,
  linkedSignal,
  output,
  viewChild,
} from '@angular/core';

export interface PromptOption {
  label: string;
  value: string;
}

export interface PromptResult {
  value: string;
  selectValue?: string;
}

/** A centred text prompt with an optional choice list; Enter confirms, Escape cancels. */
@Component({
  selector: 'app-prompt-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="backdrop" (click)="cancelAction.emit()" aria-hidden="true"></div>
    <div class="dialog" role="dialog" aria-modal="true" [attr.aria-label]="title()">
      <h2>{{ title() }}</h2>
      @if (message()) {
        <p class="message">{{ message() }}</p>
      }
      @if (multiline()) {
        <textarea
          #field
          class="field multi"
          spellcheck="false"
          [value]="text()"
          [placeholder]="placeholder()"
          [attr.aria-label]="title()"
          (input)="text.set(field.value)"
          (keydown.enter)="onEnter($event)"
          (keydown.escape)="cancelAction.emit()"
        ></textarea>
      } @else {
        <input
          #field
          class="field"
          type="text"
          [value]="text()"
          [placeholder]="placeholder()"
          [attr.aria-label]="title()"
          (input)="text.set(field.value)"
          (keydown.enter)="submit()"
          (keydown.escape)="cancelAction.emit()"
        />
      }
      @if (selectOptions(); as options) {
        <label class="choice">
          <span>{{ selectLabel() }}</span>
          <select
            #choice
            (change)="choiceValue.set(choice.value)"
            (keydown.escape)="cancelAction.emit()"
          >
            <option value="" [selected]="!choiceValue()">{{ selectEmptyLabel() }}</option>
            @for (o of options; track o.value) {
              <option [value]="o.value" [selected]="o.value === choiceValue()">
                {{ o.label }}
              </option>
            }
          </select>
        </label>
      }
      <div class="actions">
        <button type="button" class="cancel" (click)="cancelAction.emit()">
          {{ cancelText() }}
        </button>
        <button type="button" class="confirm" [disabled]="!canConfirm()" (click)="submit()">
          {{ confirmText() }}
        </button>
      </div>
    </div>
  `,
  styles: `
    :host {
      position: fixed;
      inset: 0;
      z-index: 110;
      display: grid;
      place-items: center;
    }
    .backdrop {
      position: absolute;
      inset: 0;
      background: rgb(0 0 0 / 60%);
    }
    .dialog {
      position: relative;
      width: min(28rem, calc(100vw - 2rem));
      background: #151821;
      border: 1px solid #262c38;
      border-radius: 0.75rem;
      padding: 1.25rem;
      box-shadow: 0 20px 50px rgb(0 0 0 / 50%);
      display: flex;
      flex-direction: column;
      gap: 0.75rem;
    }
    h2 {
      margin: 0;
      font-size: 1.05rem;
      color: #f3f4f6;
    }
    .message {
      margin: 0;
      white-space: pre-line;
      color: #aeb4c0;
      font-size: 0.9rem;
    }
    .field,
    select {
      font: inherit;
      font-size: 0.9rem;
      padding: 0.5rem 0.65rem;
      border-radius: 0.45rem;
      border: 1px solid #2f3645;
      background: #0f1218;
      color: #e5e7eb;
      width: 100%;
      box-sizing: border-box;
    }
    .multi {
      min-height: 7rem;
      resize: vertical;
      font-family: var(--font-mono);
      font-size: 0.8rem;
    }
    .field:focus,
    select:focus {
      outline: 2px solid #0ea5e9;
      outline-offset: -1px;
    }
    .choice {
      display: flex;
      flex-direction: column;
      gap: 0.35rem;
      font-size: 0.8rem;
      color: #8a93a3;
    }
    .actions {
      display: flex;
      justify-content: flex-end;
      gap: 0.5rem;
    }
    button {
      font: inherit;
      font-size: 0.85rem;
      padding: 0.45rem 0.9rem;
      border-radius: 0.45rem;
      border: 1px solid #2f3645;
      background: #1a1f2a;
      color: #e5e7eb;
      cursor: pointer;
    }
    .confirm {
      background: #0284c7;
      border-color: #0284c7;
      color: #fff;
    }
    .confirm:disabled {
      opacity: 0.45;
      cursor: not-allowed;
    }
  `,
})
export class PromptModal {
  readonly title = input('Input Required');
  readonly message = input('');
  readonly value = input('');
  readonly placeholder = input('');
  readonly confirmText = input('Save');
  readonly cancelText = input('Cancel');
  readonly allowEmpty = input(false);
  readonly selectOptions = input<PromptOption[] | null>(null);
  readonly selectValue = input('');
  readonly selectLabel = input('Options');
  readonly selectEmptyLabel = input('None');
  /** A text area (for pasted commands); Shift+Enter adds a line there. */
  readonly multiline = input(false);

  readonly confirm = output<PromptResult>();
  readonly cancelAction = output<void>();

  private readonly field =
    viewChild.required<ElementRef<HTMLInputElement | HTMLTextAreaElement>>('field');
  protected readonly text = linkedSignal(() => this.value());
  protected readonly choiceValue = linkedSignal(() => this.selectValue());
  protected readonly canConfirm = computed(() => this.allowEmpty() || !!this.text().trim());

  constructor() {
    afterNextRender(() => {
      setTimeout(() => {
        const el = this.field().nativeElement;
        el.focus();
        el.select();
      }, 50);
    });
  }

  protected onEnter(event: Event): void {
    if ((event as KeyboardEvent).shiftKey) return;
    event.preventDefault();
    this.submit();
  }

  protected submit(): void {
    if (!this.canConfirm()) return;
    this.confirm.emit(
      this.selectOptions()
        ? { value: this.text(), selectValue: this.choiceValue() }
        : { value: this.text() },
    );
  }
}
