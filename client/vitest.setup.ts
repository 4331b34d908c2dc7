import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Each test starts from an empty page; Testing Library only does this by itself with globals on.
afterEach(() => cleanup());
