// The sign-up form of the school screen: the school picked from the public register, the teacher's
// details, and the account's password. The sign-in screen keeps the field values, so that switching
// between the two forms can empty them.
import { useEffect, useState, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../ui/user';
import { wholeNumber } from '../ui/user';
import { charCount, formatPhone, isValidEmail } from './loginFormat';
import { userFromSignUp, type LoginResult } from './schoolUser';
import './profileFields.css';
import { registerWithEmail, searchSchool } from './calls';
import type { SchoolResult } from '../bridge/operations.gen';

export interface SignupFields {
  schoolCode: string;
  schoolName: string;
  name: string;
  email: string;
  position: string;
  grade: string;
  classNum: string;
  department: string;
  taskName: string;
  classPhone: string;
}

export const emptySignupFields: SignupFields = {
  schoolCode: '',
  schoolName: '',
  name: '',
  email: '',
  position: '',
  grade: '',
  classNum: '',
  department: '',
  taskName: '',
  classPhone: '',
};


export interface SchoolSignupScreenProps {
  // The server address field with its status, shown first.
  serverField: ReactNode;
  fields: SignupFields;
  onFields(change: Partial<SignupFields>): void;
  phone: string;
  onPhone(value: string): void;
  password: string;
  onPassword(value: string): void;
  confirm: string;
  onConfirm(value: string): void;
  busy: boolean;
  onBusy(busy: boolean): void;
  onSignedUp(user: UserRecord): void;
}

const kRole = 'derezor';
const kPositions = ['교장', '교감', '담임', '전담'] as const;
const kSearchDelayMs = 300;

const kMissingFields = '모든 항목을 입력해주세요 (학교 포함)';
const kMissingPosition = '교직 구분(교장/교감/담임/전담)을 선택해주세요';
const kBadEmail = '이메일 형식이 올바르지 않습니다';
const kShortPassword = '비밀번호는 8자 이상이어야 합니다';
const kPasswordMismatch = '비밀번호가 일치하지 않습니다';
const kSignupFailed = '회원가입에 실패했습니다';
const kNoSchools = '검색된 학교가 없습니다';
const kSearchFailed = '학교 검색 중 오류가 발생했습니다';

function asSchools(answer: unknown): SchoolResult[] {
  return Array.isArray(answer) ? (answer.filter((s) => s && typeof s === 'object') as SchoolResult[]) : [];
}

export function SchoolSignupScreen(props: SchoolSignupScreenProps) {
  const { fields, onFields, busy } = props;
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<SchoolResult[]>([]);
  const [searching, setSearching] = useState(false);

  // A pause in typing searches on its own, from two characters on.
  useEffect(() => {
    const trimmed = query.trim();
    if (charCount(trimmed) < 2) {
      setResults([]);
      return;
    }
    const timer = setTimeout(() => {
      searchSchool(trimmed)
        .then((answer) => setResults(asSchools(answer)))
        .catch((err) => console.error('school search failed:', err));
    }, kSearchDelayMs);
    return () => clearTimeout(timer);
  }, [query]);

  const searchNow = async () => {
    if (!query || searching) return;
    setSearching(true);
    try {
      const schools = asSchools(await searchSchool(query));
      setResults(schools);
      if (schools.length === 0) toast.warning(kNoSchools);
    } catch {
      toast.error(kSearchFailed);
    } finally {
      setSearching(false);
    }
  };

  const onQueryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    void searchNow();
  };

  const pick = (school: SchoolResult) => {
    onFields({ schoolCode: school.code ?? '', schoolName: school.name ?? '' });
    setResults([]);
    setQuery('');
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const email = fields.email.trim().toLowerCase();
    const { password, confirm } = props;
    if (!fields.schoolCode || !fields.name.trim() || !email || !password || !confirm) {
      toast.warning(kMissingFields);
      return;
    }
    if (!fields.position) {
      toast.warning(kMissingPosition);
      return;
    }
    if (!isValidEmail(email)) {
      toast.warning(kBadEmail);
      return;
    }
    if (charCount(password) < 8) {
      toast.warning(kShortPassword);
      return;
    }
    if (password !== confirm) {
      toast.warning(kPasswordMismatch);
      return;
    }
    props.onBusy(true);
    try {
      const result: LoginResult | null = await registerWithEmail(
        fields.schoolCode,
        fields.schoolName,
        fields.name,
        email,
        props.phone,
        password,
        kRole,
        fields.classPhone,
        fields.department,
        fields.taskName,
        fields.position,
        wholeNumber(fields.grade),
        wholeNumber(fields.classNum),
      );
      if (result?.success === true) {
        props.onSignedUp(userFromSignUp(result));
      } else {
        toast.error(result?.error || kSignupFailed);
      }
    } catch {
      toast.error(kSignupFailed);
    } finally {
      props.onBusy(false);
    }
  };

  return (
    <form className="login-form ui-stack" onSubmit={submit} noValidate>
      {props.serverField}

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-query">
          소속 학교
        </label>
        {fields.schoolCode ? (
          <div className="school-chosen">
            <div>
              <strong>{fields.schoolName}</strong>
              <span className="school-chosen-code">학교 코드: {fields.schoolCode}</span>
            </div>
            <button
              type="button"
              className="btn-secondary school-small-button"
              onClick={() => onFields({ schoolCode: '', schoolName: '' })}
            >
              변경
            </button>
          </div>
        ) : (
          <>
            <div className="school-search-row">
              <input
                id="school-signup-query"
                className="form-input"
                value={query}
                placeholder="예: 케스트로완초"
                autoComplete="off"
                onKeyDown={onQueryKey}
                onChange={(e) => setQuery(e.target.value)}
              />
              <button
                type="button"
                className="btn-secondary school-small-button"
                disabled={searching}
                onClick={() => void searchNow()}
              >
                {searching ? '검색중' : '검색'}
              </button>
            </div>
            {results.length > 0 && (
              <ul className="school-results pp-schools" role="listbox" aria-label="학교 검색 결과">
                {results.map((school, i) => (
                  <li key={`${school.code ?? ''}-${i}`}>
                    <button type="button" role="option" aria-selected={false} onClick={() => pick(school)}>
                      <span className="school-result-name pp-school-name">{school.name}</span>
                      <span className="school-result-where pp-school-where">
                        {school.region ?? ''} | {school.address ?? ''}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-name">
          이름
        </label>
        <input
          id="school-signup-name"
          className="form-input"
          value={fields.name}
          placeholder="이름을 입력하세요"
          autoComplete="name"
          onChange={(e) => onFields({ name: e.target.value })}
        />
      </div>

      <div className="form-group">
        <span className="form-label" id="school-signup-position-label">
          교직 구분 <span className="school-required">*</span>
        </span>
        <div className="school-positions pp-positions" role="group" aria-labelledby="school-signup-position-label">
          {kPositions.map((p) => (
            <button
              key={p}
              type="button"
              className={`school-position pp-position${fields.position === p ? ' active' : ''}`}
              aria-pressed={fields.position === p}
              onClick={() => onFields({ position: p })}
            >
              {p}
            </button>
          ))}
        </div>
        <span className="school-hint">학교에서 맡은 직책을 선택하세요. (필수)</span>
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-email">
          이메일
        </label>
        <input
          id="school-signup-email"
          className="form-input"
          inputMode="email"
          value={fields.email}
          placeholder="teacher@school.kr"
          autoComplete="email"
          onChange={(e) => onFields({ email: e.target.value.trim() })}
        />
        <span className="school-hint">개인용 계정과 같은 이메일을 사용합니다. 비밀번호 찾기에 사용됩니다.</span>
      </div>

      <div className="school-two-columns pp-two">
        <div className="form-group">
          <label className="form-label" htmlFor="school-signup-department">
            소속 (선택)
          </label>
          <input
            id="school-signup-department"
            className="form-input"
            value={fields.department}
            placeholder="예: 1학년부, 과학과 등"
            onChange={(e) => onFields({ department: e.target.value })}
          />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor="school-signup-task">
            담당 업무 (선택)
          </label>
          <input
            id="school-signup-task"
            className="form-input"
            value={fields.taskName}
            placeholder="예: 정보부장, 스포츠클럽 등"
            onChange={(e) => onFields({ taskName: e.target.value })}
          />
        </div>
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-class-phone">
          교실(내선) 전화번호 (선택)
        </label>
        <input
          id="school-signup-class-phone"
          className="form-input"
          value={fields.classPhone}
          placeholder="예: 02-123-4567"
          onChange={(e) => onFields({ classPhone: formatPhone(e.target.value) })}
        />
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-phone">
          휴대전화 또는 연락처 (선택)
        </label>
        <input
          id="school-signup-phone"
          className="form-input"
          value={props.phone}
          placeholder="010-0000-0000"
          autoComplete="tel"
          onChange={(e) => props.onPhone(formatPhone(e.target.value))}
        />
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-password">
          비밀번호
        </label>
        <input
          id="school-signup-password"
          className="form-input"
          type="password"
          value={props.password}
          placeholder="비밀번호를 입력하세요"
          autoComplete="new-password"
          onChange={(e) => props.onPassword(e.target.value)}
        />
      </div>

      <div className="form-group">
        <label className="form-label" htmlFor="school-signup-confirm">
          비밀번호 확인
        </label>
        <input
          id="school-signup-confirm"
          className="form-input"
          type="password"
          value={props.confirm}
          placeholder="비밀번호를 다시 한번 입력하세요"
          autoComplete="new-password"
          onChange={(e) => props.onConfirm(e.target.value)}
        />
      </div>

      <button type="submit" className="btn-primary" disabled={busy}>
        {busy ? (
          <>
            <span className="spinner" aria-hidden="true" /> 처리 중...
          </>
        ) : (
          '회원 가입'
        )}
      </button>
    </form>
  );
}
