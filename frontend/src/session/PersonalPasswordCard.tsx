// The password of this PC's personal sign-in; the sync server's account keeps its own.
import { useId, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { errorText } from './personalSignIn';
import './profileFields.css';
import { changePersonalLocalPassword } from './calls';

export function passwordChangeWarning(current: string, next: string, confirm: string): string | null {
  if (!current) return '현재 비밀번호를 입력해 주세요.';
  if (Array.from(next).length < 8) return '새 비밀번호는 8자 이상이어야 합니다.';
  if (next !== confirm) return '새 비밀번호가 일치하지 않습니다.';
  if (next === current) return '새 비밀번호는 현재 비밀번호와 달라야 합니다.';
  return null;
}

export function PersonalPasswordCard() {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const id = useId();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const warning = passwordChangeWarning(current, next, confirm);
    if (warning) {
      toast.warning(warning);
      return;
    }
    setBusy(true);
    try {
      await changePersonalLocalPassword(current, next);
      toast.success('비밀번호가 변경되었습니다.');
      setCurrent('');
      setNext('');
      setConfirm('');
    } catch (err) {
      toast.error(errorText(err, '비밀번호 변경에 실패했습니다.'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="settings-card ui-panel pp-form ui-stack compact" onSubmit={(e) => void submit(e)}>
      <div className="form-group">
        <label className="form-label" htmlFor={`${id}-cur`}>현재 비밀번호</label>
        <input id={`${id}-cur`} className="form-input" type="password" value={current} onChange={(e) => setCurrent(e.target.value)} />
      </div>
      <div className="form-group">
        <label className="form-label" htmlFor={`${id}-new`}>새 비밀번호 (8자 이상)</label>
        <input id={`${id}-new`} className="form-input" type="password" value={next} onChange={(e) => setNext(e.target.value)} />
      </div>
      <div className="form-group">
        <label className="form-label" htmlFor={`${id}-again`}>새 비밀번호 확인</label>
        <input id={`${id}-again`} className="form-input" type="password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        {confirm && confirm !== next && <p className="pp-bad">일치하지 않습니다.</p>}
      </div>
      <button type="submit" className="btn-primary" disabled={busy || passwordChangeWarning(current, next, confirm) !== null}>
        {busy ? '변경 중...' : '비밀번호 변경'}
      </button>
    </form>
  );
}
