import { useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { useDialogKeys } from '../ui/useDialogKeys';
import { consentCodeText } from '../ui/students';
import {
  classConsentLink,
  consentLetterText,
  kLetterTitle,
  studentConsentLink,
  type ConsentStudent,
} from './parentConsentNotice';
import { useQrDataUrl } from './useQrDataUrl';
import './parentConsent.css';

export interface ParentConsentNoticeProps {
  schoolCode: string;
  grade: number;
  classNum: number;
  students: ConsentStudent[];
  onClose(): void;
}

const kCopied = '안내장 문구가 복사되었습니다. 학생별 인증코드는 개별 카드로 나누어 주세요.';
const kCopyFailed = '클립보드에 복사하지 못했습니다.';

function StudentCard({ schoolCode, student }: { schoolCode: string; student: ConsentStudent }) {
  const qr = useQrDataUrl(studentConsentLink(schoolCode, student), { width: 100 });
  return (
    <li className="consent-card">
      <div className="consent-card-text">
        <strong className="consent-card-name">
          {String(student.number ?? '')}번 {String(student.name ?? '')}
        </strong>
        <span className="consent-card-brand">케스트로완 동의서</span>
        <p>우측 QR 스캔 후 아래의 **보안코드 6자리**를 입력해 주십시오.</p>
        <div className="consent-card-code">
          <span>보안코드</span>
          <code>{consentCodeText(student.parent_consent_code)}</code>
        </div>
      </div>
      <figure className="consent-card-qr">
        {qr ? <img src={qr} alt="학생용 QR" width={68} height={68} /> : <span className="consent-qr-empty" />}
        <figcaption>[스캔 즉시 연결]</figcaption>
      </figure>
    </li>
  );
}

export function ParentConsentNotice({ schoolCode, grade, classNum, students, onClose }: ParentConsentNoticeProps) {
  const classLink = classConsentLink(schoolCode, grade, classNum);
  const classQr = useQrDataUrl(classLink, { width: 130 });
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(consentLetterText(classLink));
      toast.success(kCopied);
    } catch {
      toast.error(kCopyFailed);
    }
  };

  // Outside the page's tree, so that printing can hide everything else and keep this.
  return createPortal(
    <div className="dialog-backdrop consent-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={card} className="ui-dialog consent-notice" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="ui-page-head consent-head">
          <h2 id={titleId}>📢 학부모 동의 안내장 일괄 배부</h2>
          <div className="ui-row consent-buttons">
            <button type="button" className="btn-secondary" onClick={() => void copy()} autoFocus>
              <i className="fi fi-rr-copy" aria-hidden="true" /> 알리미용 텍스트 복사
            </button>
            <button type="button" className="btn-primary" onClick={() => window.print()}>
              🖨️ 인쇄 (A4)
            </button>
            <button type="button" className="btn-secondary" onClick={onClose}>
              닫기
            </button>
          </div>
        </div>
        <section className="consent-letter">
          <div className="consent-letter-text">
            <span className="consent-portal">케스트로완 법무 안내 포털</span>
            <h3>{kLetterTitle}</h3>
            <p>
              학부모님 안녕하십니까? 본교에서는 자녀의 학습 성취도 분석 및 성장 포트폴리오를 제공하기 위해
              **케스트로완 서비스**를 도입하여 교육 목적으로 이용하고자 합니다.
            </p>
            <p>
              우측 **QR 코드를 스캔**하시거나 웹 주소에 접속하신 후, 배부된 안내장 속 자녀의 **6자리 동의 인증코드**를
              입력하여 즉시 안전하고 간편하게 온라인 개인정보동의를 수집할 수 있습니다. (회원가입이 불필요합니다.)
            </p>
          </div>
          <figure className="consent-letter-qr">
            {classQr ? <img src={classQr} alt="동의 QR코드" width={110} height={110} /> : <span className="consent-qr-empty" />}
            <figcaption>[온라인 동의용 QR]</figcaption>
          </figure>
        </section>
        <h3 className="ui-heading consent-grid-title">
          <i className="fi fi-rr-scissors" aria-hidden="true" /> 잘라 나누어 줄 수 있는 학생별 개별 카드 팩 (Grid)
        </h3>
        <ul className="consent-grid">
          {students.map((s) => (
            <StudentCard key={s.id} schoolCode={schoolCode} student={s} />
          ))}
        </ul>
      </div>
    </div>,
    document.body,
  );
}
