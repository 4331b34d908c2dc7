/** How long the temporary object address outlives the click, so the web view can finish reading it. */
const RELEASE_AFTER_MS = 10_000;

/**
 * Offers text to the web view as a download under `fileName`: an in-memory file behind a temporary
 * link that is clicked and removed at once. Resolves when the download has been handed over, and
 * rejects, never throws, when it could not be.
 */
export function saveTextFile(fileName: string, text: string, mimeType = 'application/json'): Promise<void> {
  try {
    const url = URL.createObjectURL(new Blob([text], { type: mimeType }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.style.display = 'none';
    document.body.appendChild(link);
    try {
      link.click();
    } finally {
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
    }
    return Promise.resolve();
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
}
