export function Root() {
  return (
    <main className="root">
      <h1>kestrowan — 교사용</h1>
    </main>
  );
}
