// The form state of a second password check (the lock screen, the activity-log gate): the field,
// the error line and the checking mark, with each caller's own texts for a refusal and a failure.
import { useState, type FormEvent } from 'react';
import { recheckPassword, type RecheckUser } from './passwordRecheck';
import { errorText } from './errorText';

export interface RecheckTexts {
  refused: string; // the check gave no message
  failed: string; // the check itself failed without a text
}

export function usePasswordRecheck(user: RecheckUser, texts: RecheckTexts, onVerified: () => void) {
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [checking, setChecking] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (checking) return;
    setError('');
    setChecking(true);
    try {
      const result = await recheckPassword(user, password);
      if (result.ok) {
        setPassword('');
        onVerified();
      } else {
        setError(result.message || texts.refused);
      }
    } catch (err) {
      setError(errorText(err, texts.failed));
    } finally {
      setChecking(false);
    }
  };

  const clear = () => {
    setPassword('');
    setError('');
  };

  return { password, setPassword, error, checking, submit, clear };
}
