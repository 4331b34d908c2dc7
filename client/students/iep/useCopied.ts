import { useEffect, useRef, useState } from 'react';

/** Copies text to the clipboard and says "Copied" for 1.5 seconds. */
export function useCopied() {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  function copy(text: string) {
    void globalThis.navigator?.clipboard?.writeText(text).then(
      () => {
        setShown(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setShown(false), 1500);
      },
      () => {},
    );
  }
  return { shown, copy };
}
