import type { ReactNode } from 'react';

// The card the sign-in screens share: background, logo, heading and subtitle.
export function LoginCard({ subtitle, children }: { subtitle: string; children: ReactNode }) {
  return (
    <div className="login-container">
      <div className="login-bg-glow blue" />
      <div className="login-bg-glow purple" />
      <div className="login-card ui-card">
        <div className="login-logo">
          <img src="/logo.svg" width={56} height={56} alt="kestrowan" />
          <h1>kestrowan</h1>
          <p>{subtitle}</p>
        </div>
        {children}
      </div>
    </div>
  );
}
