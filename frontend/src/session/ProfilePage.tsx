// "내 프로필": the teacher's record on the school server, its password and its photo.
import { useId, useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../ui/user';
import { apiFetch } from './api';
import { photoDataUrl, photoWarning } from './profilePhoto';
import './personalScreens.css';
import './profileFields.css';

export interface ProfilePageProps {
  user: UserRecord;
  onUpdateUser(fields: Partial<UserRecord>): void;
}

type Tab = 'info' | 'password' | 'photo';
const kTabs: Array<[Tab, string]> = [
  ['info', '정보 변경'],
  ['password', '비밀번호 변경'],
  ['photo', '사진 추가'],
];
const kNoServer = '서버 연결 오류가 발생했습니다.';

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

async function errorOf(reply: Response): Promise<string> {
  try {
    const body = await reply.json();
    return typeof body?.error === 'string' ? body.error : '';
  } catch {
    return '';
  }
}

// PUT to the user's record; resolves to null on success, the server's error text ("" when it
// gave none) otherwise; rejects when the server gave no answer.
async function putUser(id: string, path: string, body: unknown): Promise<string | null> {
  const reply = await apiFetch(`/api/core/users/${encodeURIComponent(id)}${path}`, { method: 'PUT', body: JSON.stringify(body) });
  return reply.ok ? null : await errorOf(reply);
}

function wholeOrNone(value: string): number | undefined {
  const t = value.trim();
  return /^\d+$/.test(t) ? parseInt(t, 10) : undefined;
}

export function ProfilePage({ user, onUpdateUser }: ProfilePageProps) {
  const [tab, setTab] = useState<Tab>('info');
  const id = text(user.id);

  return (
    <div className="profile-page">
      <h1 className="profile-heading">내 프로필 수정</h1>
      <div className="profile-tabs ui-tabs" role="tablist">
        {kTabs.map(([t, label]) => (
          <button key={t} type="button" role="tab" aria-selected={tab === t} className={tab === t ? 'on' : ''} onClick={() => setTab(t)}>
            {label}
          </button>
        ))}
      </div>
      <div className="profile-card ui-panel" role="tabpanel">
        {tab === 'info' && <InfoTab id={id} user={user} onUpdateUser={onUpdateUser} />}
        {tab === 'password' && <PasswordTab id={id} />}
        {tab === 'photo' && <PhotoTab id={id} user={user} onUpdateUser={onUpdateUser} />}
      </div>
    </div>
  );
}

function InfoTab({ id, user, onUpdateUser }: { id: string } & ProfilePageProps) {
  const [f, setF] = useState({
    name: text(user.name),
    school: text(user.school),
    department: text(user.department),
    taskName: text(user.taskName),
    grade: text(user.grade === 0 ? '' : user.grade),
    classNum: text(user.classNum === 0 ? '' : user.classNum),
    classPhone: text(user.classPhone),
  });
  const [busy, setBusy] = useState(false);
  const set = (change: Partial<typeof f>) => setF((cur) => ({ ...cur, ...change }));

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const body: Record<string, unknown> = { name: f.name, class_phone: f.classPhone, department: f.department, task_name: f.taskName };
    const grade = wholeOrNone(f.grade);
    const classNum = wholeOrNone(f.classNum);
    if (grade !== undefined) body.grade = grade;
    if (classNum !== undefined) body.class_num = classNum;
    setBusy(true);
    try {
      const refused = await putUser(id, '', body);
      if (refused === null) {
        toast.success('프로필 정보가 성공적으로 수정되었습니다.');
        onUpdateUser({ name: f.name, school: f.school, department: f.department, taskName: f.taskName,
          grade: grade ?? '', classNum: classNum ?? '', classPhone: f.classPhone });
      } else {
        toast.error(refused || '프로필 수정에 실패했습니다.');
      }
    } catch {
      toast.error(kNoServer);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="pp-form ui-stack" onSubmit={(e) => void save(e)}>
      <Field label="이름" value={f.name} required onChange={(v) => set({ name: v })} />
      <Field label="소속 학교" value={f.school} required onChange={(v) => set({ school: v })} />
      <Field label="소속 부서 (선택)" placeholder="예: 1학년부, 교무기획부 등" value={f.department} onChange={(v) => set({ department: v })} />
      <Field label="담당 업무 (선택)" placeholder="예: 정보부장, 1학년 부장 등" value={f.taskName} onChange={(v) => set({ taskName: v })} />
      <div className="pp-two">
        <div className="form-group">
          <label className="form-label" htmlFor="profile-grade">담당 학년</label>
          <select id="profile-grade" className="form-input" value={f.grade} onChange={(e) => set({ grade: e.target.value })}>
            <option value="">선택 안함</option>
            {[1, 2, 3, 4, 5, 6].map((g) => (
              <option key={g} value={String(g)}>
                {g}학년
              </option>
            ))}
          </select>
        </div>
        <Field label="담당 반" type="number" placeholder="예: 1" value={f.classNum} onChange={(v) => set({ classNum: v })} />
      </div>
      <Field label="교실(내선) 전화번호" placeholder="예: 02-123-4567" value={f.classPhone} onChange={(v) => set({ classPhone: v })} />
      <button type="submit" className="btn-primary" disabled={busy}>
        {busy ? '저장 중...' : '프로필 저장'}
      </button>
    </form>
  );
}

function PasswordTab({ id }: { id: string }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);

  const change = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (Array.from(next).length < 8) {
      toast.error('새 비밀번호는 8자 이상이어야 합니다.');
      return;
    }
    if (next !== confirm) {
      toast.error('새 비밀번호와 확인이 일치하지 않습니다.');
      return;
    }
    setBusy(true);
    try {
      const refused = await putUser(id, '/password', { old_password: current, new_password: next });
      if (refused === null) {
        toast.success('비밀번호가 성공적으로 변경되었습니다.');
        setCurrent('');
        setNext('');
        setConfirm('');
      } else {
        toast.error(refused || '비밀번호 변경에 실패했습니다.');
      }
    } catch {
      toast.error(kNoServer);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="pp-form ui-stack" onSubmit={(e) => void change(e)}>
      <Field label="현재 비밀번호" type="password" required value={current} onChange={setCurrent} />
      <Field label="새 비밀번호 (8자 이상)" type="password" required value={next} onChange={setNext} />
      <Field label="새 비밀번호 확인" type="password" required value={confirm} onChange={setConfirm} />
      <button type="submit" className="btn-primary" disabled={busy}>
        {busy ? '변경 중...' : '비밀번호 변경'}
      </button>
    </form>
  );
}

function PhotoTab({ id, user, onUpdateUser }: { id: string } & ProfilePageProps) {
  const [preview, setPreview] = useState<string>(text(user.profileImage));
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const choose = async (file: File | undefined) => {
    if (!file) return;
    const warning = photoWarning(file);
    if (warning) {
      toast.error(warning);
      return;
    }
    try {
      setPreview(await photoDataUrl(file));
    } catch (err) {
      toast.error(err instanceof Error ? err.message : String(err));
    }
  };

  const send = async (image: string, done: () => void, refusedText: string, useServerText: boolean) => {
    setBusy(true);
    try {
      const refused = await putUser(id, '', { profile_image: image });
      if (refused === null) done();
      else toast.error((useServerText && refused) || refusedText);
    } catch {
      toast.error(kNoServer);
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    if (!preview) {
      toast.error('선택된 사진이 없습니다.');
      return;
    }
    void send(preview, () => {
      toast.success('프로필 사진이 업데이트 되었습니다.');
      onUpdateUser({ profileImage: preview });
    }, '사진 업데이트에 실패했습니다.', true);
  };

  const remove = () =>
    void send('', () => {
      toast.success('프로필 사진이 삭제되었습니다.');
      setPreview('');
      onUpdateUser({ profileImage: undefined });
    }, '사진 삭제에 실패했습니다.', false);

  const initial = Array.from(text(user.name))[0] ?? '';
  return (
    <div className="profile-photo">
      <div className="profile-circle">{preview ? <img src={preview} alt="프로필 사진" /> : <span>{initial}</span>}</div>
      <input ref={input} type="file" accept="image/*" hidden aria-label="이미지 선택"
        onChange={(e) => {
          void choose(e.target.files?.[0]);
          e.target.value = '';
        }} />
      <button type="button" className="btn-secondary" onClick={() => input.current?.click()}>
        이미지 선택
      </button>
      <p className="pp-hint">JPG, PNG 지원. 이미지는 자동으로 리사이징됩니다.</p>
      <div className="wiz-row ui-row">
        <button type="button" className="btn-primary" disabled={busy || !preview} onClick={save}>
          {busy ? '업데이트 중...' : '프로필 사진 저장'}
        </button>
        {preview && (
          <button type="button" className="btn-secondary" disabled={busy} onClick={remove}>
            삭제
          </button>
        )}
      </div>
    </div>
  );
}

function Field(props: { label: string; value: string; onChange(v: string): void; type?: string; placeholder?: string; required?: boolean }) {
  const id = useId();
  return (
    <div className="form-group">
      <label className="form-label" htmlFor={id}>
        {props.label}
      </label>
      <input id={id} className="form-input" type={props.type ?? 'text'} placeholder={props.placeholder} required={props.required}
        value={props.value} onChange={(e) => props.onChange(e.target.value)} />
    </div>
  );
}
