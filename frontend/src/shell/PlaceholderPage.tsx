export function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="empty-state">
      <i className="fi fi-rr-plug empty-state-icon" aria-hidden="true" />
      <h2>{title}</h2>
      <p>이 플러그인은 Phase 1에서 구현 예정입니다. 아직 개발 중인 기능입니다.</p>
    </div>
  );
}
