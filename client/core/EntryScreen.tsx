/** The first screen the bundle shows until the signed-out screens exist. */
export function EntryScreen() {
  return (
    <main style={{ margin: 'auto', textAlign: 'center', fontFamily: 'sans-serif' }}>
      <h1 style={{ color: '#0E6B63' }}>Velmora</h1>
      <p>Special education teams and families, working together.</p>
    </main>
  );
}
