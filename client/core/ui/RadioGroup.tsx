import { useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';

const RADIOS = '[role="radio"]:not([disabled])';

function radiosOf(group: HTMLElement): HTMLElement[] {
  return [...group.querySelectorAll<HTMLElement>(RADIOS)].filter(
    (radio) => radio.closest('[role="radiogroup"]') === group,
  );
}

/**
 * Moves through the radios of a group the way a keyboard user expects: the group is one stop of
 * the Tab key (the checked radio, or the first when none is), and the arrow keys, Home and End
 * move to another radio and choose it. Left and right follow the reading direction.
 */
function moveWithKeys(event: KeyboardEvent<HTMLElement>) {
  const group = event.currentTarget;
  const radios = radiosOf(group);
  const at = radios.indexOf(document.activeElement as HTMLElement);
  if (at < 0 || radios.length < 2) return;
  const rtl = getComputedStyle(group).direction === 'rtl';
  const forward = rtl ? 'ArrowLeft' : 'ArrowRight';
  const backward = rtl ? 'ArrowRight' : 'ArrowLeft';
  let next: number;
  if (event.key === forward || event.key === 'ArrowDown') next = (at + 1) % radios.length;
  else if (event.key === backward || event.key === 'ArrowUp') next = (at - 1 + radios.length) % radios.length;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = radios.length - 1;
  else return;
  event.preventDefault();
  radios[next].focus();
  radios[next].click();
}

/** A labelled radio group whose radios (chips, segments, rows) are reached with the arrow keys. */
export function RadioGroup({
  label,
  className,
  style,
  children,
}: {
  label: string;
  className?: string;
  style?: CSSProperties;
  children?: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  // After every render, only the checked radio (or the first) takes part in the Tab order.
  useLayoutEffect(() => {
    const group = ref.current;
    if (!group) return;
    const radios = radiosOf(group);
    const checked = radios.find((radio) => radio.getAttribute('aria-checked') === 'true') ?? radios[0];
    for (const radio of radios) radio.tabIndex = radio === checked ? 0 : -1;
  });
  return (
    <div ref={ref} role="radiogroup" aria-label={label} className={className} style={style} onKeyDown={moveWithKeys}>
      {children}
    </div>
  );
}
