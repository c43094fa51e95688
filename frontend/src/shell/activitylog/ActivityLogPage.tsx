import { FormEvent, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { App } from '../../bridge';
import { maskDetail, maskId } from './activityMask';
import {
  ActivityEntry,
  actionLabel,
  buildCsv,
  buildReport,
  csvFileName,
  filterEntries,
  PAGE_SIZES,
  pageCount,
} from './activityView';
import { recheckPassword, RecheckUser } from '../passwordRecheck';

function errorText(err: unknown): string {
  return typeof err === 'string' ? err : err instanceof Error ? err.message : '';
}

function LockedCard({ user, onUnlock }: { user: RecheckUser; onUnlock: () => void }) {
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [checking, setChecking] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    setChecking(true);
    try {
      const result = await recheckPassword(user, password);
      if (result.ok) onUnlock();
      else setError(result.message || '비밀번호 검증에 실패했습니다.');
    } catch (err) {
      setError(errorText(err) || '검증 중 오류 발생');
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="activitylog-locked">
      <form className="activitylog-lock-card" onSubmit={submit}>
        <i className="fi fi-rr-lock" aria-hidden="true" />
        <h2>활동 기록 접근 제한</h2>
        <p>보안을 위해 계정 비밀번호를 입력해야 합니다.</p>
        <label htmlFor="activitylog-password">비밀번호</label>
        <input
          id="activitylog-password"
          type="password"
          placeholder="로그인 비밀번호 입력"
          autoFocus
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <p className="activitylog-error" role="alert">
          {error}
        </p>
        <button type="submit" disabled={checking}>
          {checking ? '확인 중...' : '잠금 해제'}
        </button>
      </form>
    </div>
  );
}

function localDateTime(now = new Date()): string {
  return now.toLocaleString('ko-KR');
}

function saveText(text: string, name: string) {
  const blob = new Blob([text], { type: 'text/csv;charset=utf-8;' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  URL.revokeObjectURL(url);
}

function UnlockedView() {
  const [entries, setEntries] = useState<ActivityEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(15);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const text = await App.GetActivityLog(2000);
      const parsed = JSON.parse(text ?? '[]');
      setEntries(Array.isArray(parsed) ? parsed : []);
    } catch (err) {
      console.error('활동 기록을 불러오지 못했습니다', err);
    } finally {
      setLoading(false);
    }
  }, []);

  const loaded = useRef(false);
  useEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    void load();
  }, [load]);

  const shown = useMemo(() => filterEntries(entries, { search, from, to }), [entries, search, from, to]);
  const pages = pageCount(shown.length, pageSize);
  const current = Math.min(page, pages);
  const start = (current - 1) * pageSize;
  const visible = shown.slice(start, start + pageSize);

  const exportCsv = () => {
    saveText(buildCsv(shown), csvFileName());
    toast.success('Excel(CSV) 내보내기가 완료되었습니다. (개인정보 마스킹 처리됨)');
  };

  const print = async () => {
    try {
      await App.OpenPrintHTML(buildReport(shown, localDateTime()));
      toast.success('인쇄 페이지가 성공적으로 열렸습니다. (개인정보 마스킹 처리됨)');
    } catch (err) {
      toast.error('인쇄 실패: ' + errorText(err));
    }
  };

  return (
    <div className="activitylog">
      <header className="activitylog-head">
        <div>
          <h2>활동 기록 (감사 로그)</h2>
          <p>교사앱 내 학생·학급 수정, 로그인 등 중요 변경/워크플로우 내역이 마스킹되어 제공됩니다. (Read-Only)</p>
        </div>
        <div className="activitylog-actions">
          <button type="button" onClick={exportCsv}>
            Excel 내보내기
          </button>
          <button type="button" onClick={print}>
            인쇄 / PDF
          </button>
        </div>
      </header>
      <div className="activitylog-filters">
        <label>
          검색어
          <input
            placeholder="작업/내용 검색"
            value={search}
            onChange={(e) => {
              setSearch(e.target.value);
              setPage(1);
            }}
          />
        </label>
        <label>
          기간 설정
          <input
            type="date"
            aria-label="시작일"
            value={from}
            onChange={(e) => {
              setFrom(e.target.value);
              setPage(1);
            }}
          />
          ~
          <input
            type="date"
            aria-label="종료일"
            value={to}
            onChange={(e) => {
              setTo(e.target.value);
              setPage(1);
            }}
          />
        </label>
        <button
          type="button"
          onClick={() => {
            setSearch('');
            setFrom('');
            setTo('');
            setPage(1);
          }}
        >
          필터 초기화
        </button>
        <button type="button" onClick={() => void load()}>
          새로고침
        </button>
      </div>
      {loading && <p>불러오는 중...</p>}
      {shown.length === 0 ? (
        <p className="activitylog-empty">조건에 일치하는 활동 기록이 없습니다.</p>
      ) : (
        <table className="activitylog-table">
          <thead>
            <tr>
              <th>No</th>
              <th>발생 시각</th>
              <th>작업 구분</th>
              <th>대상 ID</th>
              <th>활동 상세 내용</th>
            </tr>
          </thead>
          <tbody>
            {visible.map((e, i) => (
              <tr key={e.id}>
                <td>{start + i + 1}</td>
                <td>{e.created_at}</td>
                <td>{actionLabel(e.action)}</td>
                <td className="mono">{maskId(e.resource_id) || '—'}</td>
                <td>{maskDetail(e.detail) || '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <footer className="activitylog-paging">
        <span>
          총 {shown.length}건 중 {shown.length ? start + 1 : 0}-{start + visible.length}건 표시
        </span>
        <button type="button" disabled={current <= 1} onClick={() => setPage(current - 1)}>
          이전
        </button>
        <span>
          페이지 {current} / {pages}
        </span>
        <button type="button" disabled={current >= pages} onClick={() => setPage(current + 1)}>
          다음
        </button>
        <select
          aria-label="페이지 크기"
          value={pageSize}
          onChange={(e) => {
            setPageSize(Number(e.target.value));
            setPage(1);
          }}
        >
          {PAGE_SIZES.map((n) => (
            <option key={n} value={n}>
              {n}개씩 보기
            </option>
          ))}
        </select>
      </footer>
    </div>
  );
}

// Locked again on every opening: the layout mounts the page anew each time it is shown.
export function ActivityLogPage({ user }: { user: RecheckUser }) {
  const [unlocked, setUnlocked] = useState(false);
  return unlocked ? <UnlockedView /> : <LockedCard user={user} onUnlock={() => setUnlocked(true)} />;
}

export default ActivityLogPage;
