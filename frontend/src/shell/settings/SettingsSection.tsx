import { useId, type ReactNode } from 'react';

// One section of the settings page: a heading with its icon, then the section's cards.
export function SettingsSection({ icon, title, children }: { icon: string; title: string; children?: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-section ui-stack" aria-labelledby={id}>
      <h2 className="settings-heading ui-heading" id={id}>
        <i className={icon} aria-hidden="true" /> {title}
      </h2>
      {children}
    </section>
  );
}

