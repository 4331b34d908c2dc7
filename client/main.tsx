// The entry module stays tiny so the page finishes loading, and the window appears with the
// page's own splash, as soon as it runs; the application and its libraries follow in chunks,
// once the page knows which server it talks to.
import { resolveServer } from './core/connection/serverSettings';

void resolveServer().then(() => import('./app/start'));
