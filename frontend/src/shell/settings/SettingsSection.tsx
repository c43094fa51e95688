import { useId, type ReactNode } from 'react';

// One section of the settings page: a heading with its icon, then the section's cards.
export function SettingsSection({ icon, title, children }: { icon: string; title: string; children?: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h2 className="settings-heading" id={id}>
        <i className={icon} aria-hidden="true" /> {title}
      </h2>
      {children}
    </section>
  );
}

// The place of a card that another part of the program fills.
export function PendingCard({ title }: { title?: string }) {
  return (
    <div className="settings-card settings-pending">
      {title && <h3 className="settings-card-title">{title}</h3>}
      <p>이 항목은 준비 중입니다.</p>
    </div>
  );
}
