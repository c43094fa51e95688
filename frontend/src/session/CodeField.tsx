import { useId } from 'react';
import './profileFields.css';

// The six-digit code of the e-mail steps: digits only, at most six. `look` is the class that gives
// it the style of the screen it stands on.
export function CodeField({
  value,
  onChange,
  placeholder,
  look = 'pp-code',
}: {
  value: string;
  onChange(v: string): void;
  placeholder?: string;
  look?: string;
}) {
  const id = useId();
  return (
    <div className="form-group">
      <label className="form-label" htmlFor={id}>
        인증 코드
      </label>
      <input
        id={id}
        className={`form-input ${look}`}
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
