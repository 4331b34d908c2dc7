// The entry module stays tiny so the page finishes loading, and the window appears with the
// page's own splash, as soon as it runs; the application and its libraries follow in chunks.
void import('./app/start');
