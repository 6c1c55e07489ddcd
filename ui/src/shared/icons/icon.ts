import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  effect,
  inject,
  input,
} from '@angular/core';
import { ICONS, IconName } from './icon-set';

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * One lucide icon drawn from its node data. lucide-angular's own component is an NgModule-era
 * class that needs a registry provider and change hooks; its icon data is all this app needs.
 */
@Component({
  selector: 'app-icon',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: '',
  host: { class: 'app-icon', 'aria-hidden': 'true' },
  styles: `
    :host {
      display: inline-flex;
      flex: none;
      line-height: 0;
    }
  `,
})
export class Icon {
  readonly name = input.required<IconName | string>();
  readonly size = input(18);
  readonly strokeWidth = input(2);

  constructor() {
    const host = inject(ElementRef).nativeElement as HTMLElement;
    effect(() => {
      host.replaceChildren(iconSvg(this.name(), this.size(), this.strokeWidth()).cloneNode(true));
    });
  }
}

// A list of cards draws the same few icons many times over: each is built once and cloned,
// which costs a fraction of creating its elements and attributes one by one.
const drawn = new Map<string, SVGSVGElement>();

function iconSvg(name: string, size: number, strokeWidth: number): SVGSVGElement {
  const key = `${name}|${size}|${strokeWidth}`;
  let svg = drawn.get(key);
  if (!svg) {
    svg = buildSvg(ICONS[name as IconName] ?? ICONS.layers, String(size), String(strokeWidth));
    drawn.set(key, svg);
  }
  return svg;
}

function buildSvg(
  nodes: (typeof ICONS)[IconName],
  size: string,
  strokeWidth: string,
): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, 'svg');
  for (const [k, v] of Object.entries({
    width: size,
    height: size,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': strokeWidth,
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  })) {
    svg.setAttribute(k, v);
  }
  for (const [tag, attrs] of nodes) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) {
      if (k !== 'key') el.setAttribute(k, String(v));
    }
    svg.appendChild(el);
  }
  return svg;
}
