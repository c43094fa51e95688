import { FormEvent, useEffect, useState } from 'react';
import { toast } from 'sonner';
import { ADMIN_WEB_RELAY } from '../../session/api';
import type { UserRecord } from '../../ui/user';
import {
  buildFeedbackBody,
  EMPTY_FORM,
  FeedbackForm,
  kFailed,
  profileSchoolCode,
  REPORT_TYPES,
  ReportType,
  sendFeedback,
} from './feedbackReport';
import './feedback.css';
import { getAppVersion, getSchoolCode, prepareFeedbackData } from '../calls';

interface FeedbackPageProps {
  user: UserRecord;
  isPersonal: boolean;
}

async function schoolCode(): Promise<string> {
  const fromProfile = profileSchoolCode(localStorage.getItem('personalProfile'));
  if (fromProfile !== null) return fromProfile;
  try {
    const code = await getSchoolCode();
    return typeof code === 'string' ? code : '';
  } catch {
    return '';
  }
}

async function feedbackBundle(): Promise<{ screenshot: string; logs: string }> {
  try {
    const data: { screenshot?: unknown; logs?: unknown } = await prepareFeedbackData();
    return {
      screenshot: typeof data?.screenshot === 'string' ? data.screenshot : '',
      logs: typeof data?.logs === 'string' ? data.logs : '',
    };
  } catch (err) {
    console.error('PrepareFeedbackData failed:', err);
    return { screenshot: '', logs: '' };
  }
}

interface TextFieldProps {
  id: string;
  label: string;
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  type?: string;
  maxLength?: number;
  readOnly?: boolean;
  className?: string;
}

function TextField({ id, label, onChange, className, ...input }: TextFieldProps) {
  return (
    <div className="form-group">
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} className={`form-input${className ? ` ${className}` : ''}`} onChange={(e) => onChange(e.target.value)} {...input} />
    </div>
  );
}

export function FeedbackPage({ user, isPersonal }: FeedbackPageProps) {
  // Fixed when the page opens.
  const [url] = useState(() => `${ADMIN_WEB_RELAY}/api/feedback`);
  const [version, setVersion] = useState<string | null>(null);
  const [form, setForm] = useState<FeedbackForm>(EMPTY_FORM);
  const [sending, setSending] = useState(false);

  useEffect(() => {
    let live = true;
    getAppVersion()
      .then((v) => live && setVersion(typeof v === 'string' && v ? v : 'unknown'))
      .catch(() => live && setVersion('unknown'));
    return () => {
      live = false;
    };
  }, []);

  const change = (fields: Partial<FeedbackForm>) => setForm((f) => ({ ...f, ...fields }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    if (!form.title.trim() || !form.message.trim()) {
      toast.error('제목과 내용을 입력해 주세요.');
      return;
    }
    setSending(true);
    try {
      const [code, bundle] = [await schoolCode(), await feedbackBundle()];
      const body = buildFeedbackBody(form, {
        contactName: user.name ?? '',
        schoolName: user.school ?? '',
        schoolCode: code,
        userMode: isPersonal ? 'personal' : 'school',
        appVersion: version ?? 'unknown',
        userAgent: navigator.userAgent ?? '',
        language: navigator.language ?? '',
        platform: navigator.platform ?? '',
        ...bundle,
      });
      await sendFeedback(url, body);
      toast.success('접수되었습니다. 확인 후 반영하겠습니다.');
      // The teacher's choice about the screen capture stays for the next report.
      setForm((f) => ({ ...EMPTY_FORM, attachScreenshot: f.attachScreenshot }));
    } catch (err) {
      toast.error(typeof err === 'string' && err ? err : kFailed);
    } finally {
      setSending(false);
    }
  };

  const who = user.name || '사용자';
  const where = isPersonal ? '개인용' : user.school || '학교';

  return (
    <div className="feedback">
      <header className="feedback-head">
        <h2 className="ui-page-title feedback-title">
          <i className="fi fi-rr-comment-exclamation" aria-hidden="true" />
          의견/오류 접수
        </h2>
        <p className="ui-page-lead feedback-lead">사용 중 불편한 점이나 기능 오류를 운영팀에 전달합니다.</p>
      </header>
      <form className="feedback-card ui-panel ui-stack" onSubmit={submit} noValidate>
        <div className="feedback-row">
          <div className="form-group">
            <label className="form-label" htmlFor="feedback-type">
              접수 유형
            </label>
            <select
              id="feedback-type"
              className="form-input"
              value={form.reportType}
              onChange={(e) => change({ reportType: e.target.value as ReportType })}
            >
              {REPORT_TYPES.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          </div>
          <TextField
            id="feedback-page"
            label="관련 메뉴"
            placeholder="예: AI 문서 생성, 학생관리"
            value={form.page}
            onChange={(page) => change({ page })}
          />
          <TextField
            id="feedback-category"
            label="분류"
            placeholder="예: 로그인, 저장, 화면 표시"
            value={form.category}
            onChange={(category) => change({ category })}
          />
        </div>
        <TextField
          id="feedback-title"
          label="제목"
          maxLength={160}
          placeholder="상황을 짧게 적어 주세요."
          value={form.title}
          onChange={(title) => change({ title })}
        />
        <div className="form-group">
          <label className="form-label" htmlFor="feedback-message">
            내용
          </label>
          <textarea
            id="feedback-message"
            className="form-input feedback-message"
            rows={10}
            placeholder={'오류가 발생한 순서, 기대한 동작, 실제 결과를 적어 주세요.\n화면 캡처가 있다면 현재는 별도 전달해 주세요.'}
            value={form.message}
            onChange={(e) => change({ message: e.target.value })}
          />
          <label className="feedback-check">
            <input
              type="checkbox"
              checked={form.attachScreenshot}
              onChange={(e) => change({ attachScreenshot: e.target.checked })}
            />
            화면 캡처 첨부 (전체 화면)
          </label>
        </div>
        <div className="feedback-row feedback-row-two">
          <TextField
            id="feedback-email"
            label="회신 이메일"
            type="email"
            placeholder="선택 입력"
            value={form.contactEmail}
            onChange={(contactEmail) => change({ contactEmail })}
          />
          <TextField
            id="feedback-info"
            label="접수 정보"
            className="feedback-info"
            readOnly
            value={`${who} · ${where} · ${version ?? '버전 확인 중'}`}
            onChange={() => {}}
          />
        </div>
        <div className="feedback-actions">
          <button type="submit" className="btn-primary feedback-submit" disabled={sending}>
            <i className="fi fi-rr-paper-plane" aria-hidden="true" />
            {sending ? '접수 중...' : '접수하기'}
          </button>
        </div>
      </form>
    </div>
  );
}
