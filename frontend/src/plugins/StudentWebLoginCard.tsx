import { useEffect, useRef } from 'react';
import { toast } from 'sonner';
import { LUMET_SHORT_ADDRESS, STUDENT_INITIAL_PIN, studentWebBase } from '../session/api';
import { drawQr } from './qrImage';
import './studentWebLogin.css';

const kCopyFailed = '클립보드에 복사하지 못했습니다.';

export function studentLoginLink(): string {
  return `${studentWebBase()}/student/login`;
}

async function copy(text: string, done: string) {
  try {
    await navigator.clipboard.writeText(text);
    toast.success(done);
  } catch {
    toast.error(kCopyFailed);
  }
}

// How students reach the student web service to sign in: a QR code to its login page, or the
// short address typed by hand.
export function StudentWebLoginCard() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const link = studentLoginLink();

  useEffect(() => {
    const target = canvas.current;
    if (!target) return;
    drawQr(target, link, { width: 200, margin: 2, dark: '#1e293b', light: '#ffffff' }).catch(() => {
      target.getContext('2d')?.clearRect(0, 0, target.width, target.height);
    });
  }, [link]);

  return (
    <div className="settings-card ui-panel student-login">
      <p className="student-login-lead">학생들이 아래 방법으로 웹 학생 서비스에 접속할 수 있습니다.</p>
      <div className="student-login-box">
        <div className="ui-stack student-login-step">
          <h3 className="ui-heading">
            <span className="student-login-num">1</span> QR 코드 스캔
          </h3>
          <canvas ref={canvas} className="student-login-qr" width={200} height={200} aria-label="학생 로그인 QR 코드" role="img" />
          <p>학생이 스마트폰 카메라로 QR 코드를 스캔하면 로그인 페이지로 바로 이동합니다.</p>
          <button type="button" className="btn-secondary" onClick={() => void copy(link, '전체 주소가 복사되었습니다')}>
            <i className="fi fi-rr-link" aria-hidden="true" /> 전체 URL 복사
          </button>
        </div>
        <div className="ui-stack student-login-step">
          <h3 className="ui-heading">
            <span className="student-login-num">2</span> 주소 직접 입력
          </h3>
          <p>학생이 브라우저 주소창에 아래 주소를 입력하면 접속할 수 있습니다.</p>
          <strong className="student-login-address">{LUMET_SHORT_ADDRESS}</strong>
          <button type="button" className="btn-secondary" onClick={() => void copy(LUMET_SHORT_ADDRESS, '주소가 복사되었습니다')}>
            <i className="fi fi-rr-copy" aria-hidden="true" /> 복사
          </button>
        </div>
        <p className="student-login-note">
          학생은 접속 후 <strong>학교 검색 → 학년 / 반 / 번호 / 이름 / PIN</strong>을 입력하여 로그인합니다. 초기 PIN은{' '}
          <strong>{STUDENT_INITIAL_PIN}</strong>이며, 첫 로그인 시 변경하게 됩니다.
        </p>
      </div>
    </div>
  );
}
