import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { LegalModal } from '../../core/login/legal-modal';
import { Icon } from '../../shared';
import { SHELL_PROFILE } from '../shell';
import { FAQ } from './faq';

type Card = 'onboarding' | 'trust' | 'legal' | 'faq';
const FAQ_FIRST = 4;

/** Onboarding switch, trust center, legal documents and the FAQ. */
@Component({
  selector: 'app-settings-help',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, LegalModal],
  templateUrl: './help-tab.html',
  styleUrls: ['./tab.css', './help-tab.css'],
})
export class HelpTab {
  private readonly profile = inject(SHELL_PROFILE);
  protected readonly open = signal<Card | null>(null);
  protected readonly openQuestion = signal<number | null>(null);
  protected readonly showAll = signal(false);
  protected readonly legal = signal<'terms' | 'privacy' | null>(null);
  protected readonly questions = computed(() => (this.showAll() ? FAQ : FAQ.slice(0, FAQ_FIRST)));
  protected readonly hiddenCount = FAQ.length - FAQ_FIRST;
  protected readonly showOnboarding = computed(
    () => this.profile.profile().onboardingPreferences?.showOnboarding ?? true,
  );

  toggle(card: Card): void {
    this.open.update((c) => (c === card ? null : card));
  }

  toggleQuestion(i: number): void {
    this.openQuestion.update((q) => (q === i ? null : i));
  }

  setOnboarding(show: boolean): void {
    const current = this.profile.profile().onboardingPreferences;
    this.profile.updateProfile({
      onboardingPreferences: {
        showOnboarding: show,
        hasCompletedTour: current?.hasCompletedTour ?? false,
      },
    });
  }
}
