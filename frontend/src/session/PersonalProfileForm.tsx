// The personal profile kept on this PC; also the personal sign-up form.
import { useEffect, useId, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { adminWebBase } from './api';
import { offers } from '../bridge';
import { charCount } from './loginFormat';
import {
  fieldsFromProfile,
  profileWarning,
  recordFromFields,
  type ProfileFields,
  type ProfileRecord,
} from './personalProfileRecord';
import { errorText } from './personalSignIn';
import './personalScreens.css';
import './profileFields.css';
import { getPersonalProfile, openExternalURL, savePersonalProfile, searchSchool } from './calls';
import type { SchoolResult } from '../bridge/operations.gen';

export interface PersonalProfileFormProps {
  initial?: ProfileRecord | null;
  submitLabel: string;
  onSaved(record: ProfileRecord): void | Promise<void>;
  secondary?: { label: string; onClick(): void };
  compact?: boolean;
  schoolRequired?: boolean;
  requirePasswordSetup?: boolean;
  saveLocally?: boolean;
  // The caller's own work after the hand-over (the sign-up request).
  busy?: boolean;
  busyLabel?: string;
}


const kPositions = ['교장', '교감', '담임', '전담'] as const;
const kSearchDelayMs = 350;
const kSaveFailed = '프로필 저장 중 오류가 발생했습니다.';
const kConsentPage = (import.meta.env.VITE_PERSONAL_CONSENT_URL ?? '').trim();

function consentPage(): string {
  return kConsentPage || `${adminWebBase()}/privacy`;
}

function openConsentPage() {
  const url = consentPage();
  if (offers('OpenExternalURL')) openExternalURL(url).catch(() => {});
  else window.open(url, '_blank', 'noopener');
}

function asSchools(answer: unknown): SchoolResult[] {
  return Array.isArray(answer) ? (answer.filter((s) => s && typeof s === 'object') as SchoolResult[]) : [];
}

function Req() {
  return <span className="pp-required">*</span>;
}

export function PersonalProfileForm(props: PersonalProfileFormProps) {
  const signup = props.requirePasswordSetup === true;
  const schoolRequired = props.schoolRequired === true;
  const saveLocally = props.saveLocally !== false;
  const [f, setF] = useState<ProfileFields>(() => fieldsFromProfile(props.initial));
  const [saving, setSaving] = useState(false);
  const [schools, setSchools] = useState<SchoolResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState<string | null>(null);
  const uid = useId();

  // A new initial record refills the form; without one the stored profile does.
  useEffect(() => {
    if (props.initial) {
      setF(fieldsFromProfile(props.initial));
      return;
    }
    let live = true;
    getPersonalProfile()
      .then((p: ProfileRecord | null) => {
        if (!live || !p) return;
        const present = Object.fromEntries(Object.entries(p).filter(([, v]) => v !== '' && v !== null && v !== 0));
        setF((cur) => ({ ...cur, ...withoutEmpty(fieldsFromProfile(present as ProfileRecord)) }));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [props.initial]);

  useEffect(() => {
    if (!schoolRequired || query === null) return;
    const name = query.trim();
    if (f.schoolCode || charCount(name) < 2) {
      setSchools([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      setSearching(true);
      searchSchool(name)
        .then((answer) => live && setSchools(asSchools(answer)))
        .catch(() => live && setSchools([]))
        .finally(() => live && setSearching(false));
    }, kSearchDelayMs);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, f.schoolCode, schoolRequired]);

  const set = (change: Partial<ProfileFields>) => setF((cur) => ({ ...cur, ...change }));
  const typeSchool = (value: string) => {
    if (schoolRequired) {
      set({ schoolName: value, schoolCode: '', schoolAddress: '', schoolRegion: '' });
      setQuery(value);
    } else {
      set({ schoolName: value });
    }
  };
  const pick = (s: SchoolResult) => {
    set({ schoolName: s.name ?? '', schoolCode: s.code ?? '', schoolAddress: s.address ?? '', schoolRegion: s.region ?? '' });
    setSchools([]);
    setQuery(null);
  };

  const options = { schoolRequired, signup };
  const busy = saving || props.busy === true;
  const passwordOk = Array.from(f.password).length >= 8;
  const disabled =
    busy ||
    !f.name.trim() ||
    (schoolRequired && !f.schoolName.trim()) ||
    (signup && (!f.email.trim() || !f.position || !passwordOk || f.password !== f.confirm || !f.consent));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const warning = profileWarning(f, options);
    if (warning) {
      toast.warning(warning);
      return;
    }
    const record = recordFromFields(f, options);
    setSaving(true);
    try {
      if (saveLocally) await savePersonalProfile(record);
      await props.onSaved(record);
    } catch (err) {
      toast.error(errorText(err, kSaveFailed));
    } finally {
      setSaving(false);
    }
  };

  const id = (name: string) => `${uid}-${name}`;
  return (
    <form className={props.compact ? 'pp-form ui-stack compact' : 'pp-form ui-stack'} onSubmit={(e) => void submit(e)} noValidate>
      {signup && (
        <div className="form-group">
          <label className="form-label" htmlFor={id('email')}>
            이메일 <Req />
          </label>
          <input id={id('email')} className="form-input" type="email" maxLength={120} autoFocus value={f.email}
            onChange={(e) => set({ email: e.target.value })} />
          <p className="pp-hint">웹에서 가입한 개인 계정과 같은 이메일을 사용합니다.</p>
        </div>
      )}
      {!signup && f.loginId && (
        <div className="form-group">
          <label className="form-label" htmlFor={id('login')}>아이디</label>
          <input id={id('login')} className="form-input" readOnly value={f.loginId} />
        </div>
      )}
      <div className="form-group">
        <label className="form-label" htmlFor={id('name')}>
          이름 <Req />
        </label>
        <input id={id('name')} className="form-input" placeholder="예: 김선생" maxLength={40} required autoFocus={!signup}
          value={f.name} onChange={(e) => set({ name: e.target.value })} />
      </div>
      <div className="form-group">
        <label className="form-label" htmlFor={id('phone')}>
          전화번호 <Req />
        </label>
        <input id={id('phone')} className="form-input" placeholder="예: 010-1234-5678" maxLength={20} required
          value={f.phone} onChange={(e) => set({ phone: e.target.value })} />
      </div>
      <div className="form-group" role="group" aria-labelledby={id('pos')}>
        <span className="form-label" id={id('pos')}>
          교직 구분 {signup ? <Req /> : '(선택)'}
        </span>
        <div className="pp-positions">
          {kPositions.map((p) => (
            <button key={p} type="button" className={f.position === p ? 'pp-position chosen' : 'pp-position'}
              aria-pressed={f.position === p} onClick={() => set({ position: p })}>
              {p}
            </button>
          ))}
        </div>
      </div>
      <div className="form-group pp-school">
        <label className="form-label" htmlFor={id('school')}>
          학교명 {schoolRequired && <Req />}
        </label>
        <input id={id('school')} className="form-input" placeholder="예: 케스초등학교" maxLength={60} required={schoolRequired}
          autoComplete="off" value={f.schoolName} onChange={(e) => typeSchool(e.target.value)} />
        {searching && <p className="pp-hint">학교 정보를 검색 중입니다...</p>}
        {schools.length > 0 && (
          <ul className="pp-schools" role="listbox" aria-label="학교 검색 결과">
            {schools.map((s, i) => (
              <li key={`${s.code ?? ''}-${i}`}>
                <button type="button" role="option" aria-selected={false} onClick={() => pick(s)}>
                  <span className="pp-school-name">{s.name}</span>
                  <span className="pp-school-where">{[s.region, s.address].filter(Boolean).join(' · ')}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {schoolRequired && f.schoolCode && (
          <div className="pp-chosen">
            <b>{f.schoolRegion || '학교 정보'}</b>
            {f.schoolAddress && ` · ${f.schoolAddress}`} · 학교 코드 {f.schoolCode}
          </div>
        )}
      </div>
      <div className="pp-two">
        <div className="form-group">
          <label className="form-label" htmlFor={id('dept')}>소속 (선택)</label>
          <input id={id('dept')} className="form-input" placeholder="예: 1학년부, 과학과" maxLength={40} value={f.department}
            onChange={(e) => set({ department: e.target.value })} />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor={id('task')}>담당 업무 (선택)</label>
          <input id={id('task')} className="form-input" placeholder="예: 정보부장" maxLength={40} value={f.taskName}
            onChange={(e) => set({ taskName: e.target.value })} />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor={id('grade')}>담당 학년 (선택)</label>
          <input id={id('grade')} className="form-input" type="number" min={0} max={12} placeholder="예: 3" value={f.grade}
            onChange={(e) => set({ grade: e.target.value })} />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor={id('class')}>담당 반 (선택)</label>
          <input id={id('class')} className="form-input" type="number" min={0} max={30} placeholder="예: 1" value={f.classNum}
            onChange={(e) => set({ classNum: e.target.value })} />
        </div>
      </div>
      {signup && (
        <>
          <div className="form-group">
            <label className="form-label" htmlFor={id('pw')}>
              암호 <Req />
            </label>
            <input id={id('pw')} className="form-input" type="password" placeholder="8자 이상" value={f.password}
              onChange={(e) => set({ password: e.target.value })} />
          </div>
          <div className="form-group">
            <label className="form-label" htmlFor={id('pw2')}>
              암호 확인 <Req />
            </label>
            <input id={id('pw2')} className="form-input" type="password" placeholder="암호를 다시 입력" value={f.confirm}
              onChange={(e) => set({ confirm: e.target.value })} />
            {f.confirm && f.password !== f.confirm && <p className="pp-bad">암호가 일치하지 않습니다.</p>}
            {f.confirm && f.password === f.confirm && passwordOk && <p className="pp-good">암호가 일치합니다.</p>}
          </div>
          <div className="pp-consent">
            <label>
              <input type="checkbox" name="privacy_consent" checked={f.consent} onChange={(e) => set({ consent: e.target.checked })} />{' '}
              [필수] 개인정보 수집·이용에 동의합니다.
            </label>{' '}
            <button type="button" className="pp-link" onClick={openConsentPage}>
              (전문 보기)
            </button>
          </div>
        </>
      )}
      {!signup && (
        <div className="form-group">
          <label className="form-label" htmlFor={id('mail')}>이메일 (선택)</label>
          <input id={id('mail')} className="form-input" type="email" maxLength={120} value={f.email}
            onChange={(e) => set({ email: e.target.value })} />
        </div>
      )}
      <button type="submit" className="btn-primary" disabled={disabled}>
        {busy ? (
          <>
            <span className="spinner" aria-hidden="true" /> {props.busy && props.busyLabel ? props.busyLabel : '저장 중...'}
          </>
        ) : (
          props.submitLabel
        )}
      </button>
      {props.secondary && (
        <button type="button" className="pp-link pp-secondary" onClick={props.secondary.onClick}>
          {props.secondary.label}
        </button>
      )}
    </form>
  );
}

function withoutEmpty(f: ProfileFields): Partial<ProfileFields> {
  return Object.fromEntries(Object.entries(f).filter(([, v]) => v !== '' && v !== false)) as Partial<ProfileFields>;
}
