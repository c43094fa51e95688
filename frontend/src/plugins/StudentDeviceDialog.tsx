import { useEffect, useId, useRef, useState } from 'react';
import { LUMET_SHORT_ADDRESS } from '../session/api';
import { useDialogKeys } from '../ui/useDialogKeys';
import { deviceLink, drawRegistrationCode, registerDevices } from './studentDeviceRegistration';
import { useQrDataUrl } from './useQrDataUrl';
import './studentDevices.css';

export interface StudentDeviceDialogProps {
  onClose(): void;
}

// One registration for the drawn code and at most one more for a code the server hands back, so a
// server that mints a new code every time cannot keep the dialog posting.
const kMaxRegistrations = 2;

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function CodeBoxes({ code }: { code: string }) {
  const digits = [...code];
  return (
    <div className="device-code" aria-label={`등록 코드 ${code}`}>
      {digits.map((d, i) => (
        <span key={i} className="device-code-pair">
          {i === 3 ? (
            <span className="device-code-dash" aria-hidden="true">
              -
            </span>
          ) : null}
          <span className="device-code-digit">{d}</span>
        </span>
      ))}
    </div>
  );
}

export function StudentDeviceDialog({ onClose }: StudentDeviceDialogProps) {
  const [code, setCode] = useState(() => drawRegistrationCode());
  const [ready, setReady] = useState(false);
  const [error, setError] = useState('');
  const qr = useQrDataUrl(deviceLink(code), { width: 800, margin: 2 });
  const registered = useRef(new Set<string>());
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);

  useEffect(() => {
    // React runs a new effect twice in development; the code already sent is not sent again.
    if (registered.current.has(code) || registered.current.size >= kMaxRegistrations) return;
    registered.current.add(code);
    void registerDevices(code, readStorage).then((outcome) => {
      if (!outcome.ok) {
        setReady(false);
        setError(outcome.error);
        return;
      }
      setError('');
      setReady(true);
      if (outcome.code !== code) setCode(outcome.code);
    });
  }, [code]);

  return (
    <div className="dialog-backdrop device-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={card} className="ui-dialog device-card" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <button type="button" className="ui-dialog-close device-close" aria-label="닫기" onClick={onClose} autoFocus>
          ✕
        </button>
        <div className="device-left">
          {ready && qr ? (
            <img src={qr} alt="학생 기기 등록 QR" width={380} height={380} />
          ) : error ? (
            <div className="device-hint" role="alert">
              <p className="device-error-text">{error}</p>
              <p>교사용 앱을 로그아웃 후 다시 로그인하시거나,</p>
              <p>온라인 상태인지 확인해 주세요.</p>
            </div>
          ) : (
            <div className="device-waiting" role="status">
              <span className="spinner dark device-spinner" aria-hidden="true" />
              <p>학생 접속 세션을 생성 중입니다...</p>
            </div>
          )}
        </div>
        <div className="device-right">
          <h2 id={titleId}>학생 기기 등록</h2>
          <p className="device-lead">
            학생이 스마트폰/태블릿으로 QR을 스캔하거나
            <br />
            아래 주소에서 코드를 입력하여 기기를 등록합니다.
          </p>
          {error ? <p className="ui-error device-error">{error}</p> : null}
          {ready && !error ? <p className="device-ready">학생 기기 등록 준비 완료 (30분간 유효)</p> : null}
          <div className="ui-card ui-stack device-box">
            <span className="device-box-label">접속 주소</span>
            <strong className="device-address">{LUMET_SHORT_ADDRESS}</strong>
          </div>
          {error ? null : (
            <div className="ui-card ui-stack device-box">
              <span className="device-box-label">등록 코드</span>
              {ready ? <CodeBoxes code={code} /> : <strong className="device-code-pending">------</strong>}
            </div>
          )}
          <div className="device-help">
            <strong>등록 방법:</strong>
            <p>1. QR 코드를 스캔하여 학생 전용 홈페이지에 접속</p>
            <p>2. 또는 {LUMET_SHORT_ADDRESS}에 접속 후 위 6자리 코드 입력</p>
            <p>3. 학생 목록에서 본인을 선택하여 기기 등록</p>
          </div>
        </div>
      </div>
    </div>
  );
}
