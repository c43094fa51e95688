import { useId } from 'react';
import './profileFields.css';

// The six-digit code of the e-mail steps: digits only, at most six.
export function CodeField({ value, onChange, placeholder }: { value: string; onChange(v: string): void; placeholder?: string }) {
  const id = useId();
  return (
    <div className="form-group">
      <label className="form-label" htmlFor={id}>
        인증 코드
      </label>
      <input
        id={id}
        className="form-input pp-code"
        inputMode="numeric"
        autoComplete="one-time-code"
        autoFocus
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value.replace(/\D/g, '').slice(0, 6))}
      />
    </div>
  );
}
