import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { EntryScreen } from './core/EntryScreen';

const root = document.getElementById('root');
if (!root) throw new Error('The entry page has no root element.');
createRoot(root).render(
  <StrictMode>
    <EntryScreen />
  </StrictMode>,
);
