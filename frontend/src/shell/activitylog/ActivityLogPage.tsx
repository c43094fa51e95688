import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { downloadText } from '../../ui/downloadText';
import { errorText } from '../../ui/errorText';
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
import type { RecheckUser } from '../../ui/passwordRecheck';
import { usePasswordRecheck } from '../../ui/usePasswordRecheck';
import './activitylog.css';
import { getActivityLog, openPrintHTML } from '../calls';

const kRecheckTexts = { refused: '비밀번호 검증에 실패했습니다.', failed: '검증 중 오류 발생' };

function LockedCard({ user, onUnlock }: { user: RecheckUser; onUnlock: () => void }) {
  const { password, setPassword, error, checking, submit } = usePasswordRecheck(user, kRecheckTexts, onUnlock);

  return (
    <div className="activitylog-locked">
      <form className="activitylog-lock-card ui-card" onSubmit={submit} noValidate>
        <span className="activitylog-lock-icon" aria-hidden="true">
          <i className="fi fi-rr-lock" />
        </span>
        <h2 className="activitylog-lock-title">활동 기록 접근 제한</h2>
        <p className="activitylog-lock-message ui-page-lead">보안을 위해 계정 비밀번호를 입력해야 합니다.</p>
        <div className="activitylog-lock-field form-group">
          <label className="form-label" htmlFor="activitylog-password">
            비밀번호
          </label>
          <input
            id="activitylog-password"
            className="form-input"
            type="password"
            placeholder="로그인 비밀번호 입력"
            autoComplete="current-password"
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <p className="activitylog-error" role="alert">
            {error}
          </p>
        </div>
        <button type="submit" className="btn-primary activitylog-lock-submit" disabled={checking}>
          {checking ? '확인 중...' : '잠금 해제'}
        </button>
      </form>
    </div>
  );
}

function localDateTime(now = new Date()): string {
  return now.toLocaleString('ko-KR');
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
      setEntries(await getActivityLog(2000));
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
    downloadText(buildCsv(shown), csvFileName(), 'text/csv;charset=utf-8;');
    toast.success('Excel(CSV) 내보내기가 완료되었습니다. (개인정보 마스킹 처리됨)');
  };

  const print = async () => {
    try {
      await openPrintHTML(buildReport(shown, localDateTime()));
      toast.success('인쇄 페이지가 성공적으로 열렸습니다. (개인정보 마스킹 처리됨)');
    } catch (err) {
      toast.error('인쇄 실패: ' + errorText(err, ''));
    }
  };

  return (
    <div className="activitylog">
      <header className="activitylog-head ui-page-head">
        <div>
          <h2 className="ui-page-title activitylog-title">
            <i className="fi fi-rr-time-past" aria-hidden="true" /> 활동 기록 (감사 로그)
          </h2>
          <p className="ui-page-lead activitylog-lead">
            교사앱 내 학생·학급 수정, 로그인 등 중요 변경/워크플로우 내역이 마스킹되어 제공됩니다. (Read-Only)
          </p>
        </div>
        <div className="activitylog-actions ui-row">
          <button type="button" className="btn-secondary btn-small activitylog-button" onClick={exportCsv}>
            <i className="fi fi-rr-file-excel" aria-hidden="true" /> Excel 내보내기
          </button>
          <button type="button" className="btn-secondary btn-small activitylog-button" onClick={print}>
            <i className="fi fi-rr-print" aria-hidden="true" /> 인쇄 / PDF
          </button>
        </div>
      </header>
      <div className="activitylog-card ui-card activitylog-filters">
        <div className="activitylog-filter form-group activitylog-filter-search">
          <label className="form-label" htmlFor="activitylog-search">
            검색어
          </label>
          <div className="activitylog-search ui-icon-field">
            <i className="fi fi-rr-search" aria-hidden="true" />
            <input
              id="activitylog-search"
              className="form-input"
              placeholder="작업/내용 검색"
              value={search}
              onChange={(e) => {
                setSearch(e.target.value);
                setPage(1);
              }}
            />
          </div>
        </div>
        <div className="activitylog-filter form-group" role="group" aria-labelledby="activitylog-range">
          <span className="form-label" id="activitylog-range">
            기간 설정
          </span>
          <div className="activitylog-range">
            <input
              type="date"
              className="form-input"
              aria-label="시작일"
              value={from}
              onChange={(e) => {
                setFrom(e.target.value);
                setPage(1);
              }}
            />
            <span aria-hidden="true">~</span>
            <input
              type="date"
              className="form-input"
              aria-label="종료일"
              value={to}
              onChange={(e) => {
                setTo(e.target.value);
                setPage(1);
              }}
            />
          </div>
        </div>
        <div className="activitylog-filter-buttons ui-row">
          <button
            type="button"
            className="btn-secondary btn-small activitylog-button"
            onClick={() => {
              setSearch('');
              setFrom('');
              setTo('');
              setPage(1);
            }}
          >
            <i className="fi fi-rr-filter-slash" aria-hidden="true" /> 필터 초기화
          </button>
          <button type="button" className="btn-secondary btn-small activitylog-button" onClick={() => void load()}>
            <i className="fi fi-rr-refresh" aria-hidden="true" /> 새로고침
          </button>
        </div>
      </div>
      {loading && <p className="activitylog-loading ui-muted">불러오는 중...</p>}
      <div className="activitylog-card ui-card activitylog-table-card">
        {shown.length === 0 ? (
          <p className="activitylog-empty ui-muted">조건에 일치하는 활동 기록이 없습니다.</p>
        ) : (
          <div className="activitylog-table-scroll">
            <table className="activitylog-table ui-table">
              <thead>
                <tr>
                  <th className="activitylog-col-no">No</th>
                  <th className="activitylog-col-time">발생 시각</th>
                  <th className="activitylog-col-action">작업 구분</th>
                  <th className="activitylog-col-id">대상 ID</th>
                  <th>활동 상세 내용</th>
                </tr>
              </thead>
              <tbody>
                {visible.map((e, i) => (
                  <tr key={e.id}>
                    <td className="activitylog-col-no">{start + i + 1}</td>
                    <td className="activitylog-col-time">{e.created_at}</td>
                    <td>
                      <span className="activitylog-action ui-badge">{actionLabel(e.action)}</span>
                    </td>
                    <td className="mono">{maskId(e.resource_id) || '—'}</td>
                    <td>{maskDetail(e.detail) || '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <footer className="activitylog-paging ui-page-head">
          <span className="activitylog-count">
            총 {shown.length}건 중 {shown.length ? start + 1 : 0}-{start + visible.length}건 표시
          </span>
          <div className="activitylog-pager ui-row">
            <button
              type="button"
              className="btn-secondary btn-small activitylog-button"
              disabled={current <= 1}
              onClick={() => setPage(current - 1)}
            >
              이전
            </button>
            <span>
              페이지 {current} / {pages}
            </span>
            <button
              type="button"
              className="btn-secondary btn-small activitylog-button"
              disabled={current >= pages}
              onClick={() => setPage(current + 1)}
            >
              다음
            </button>
            <select
              className="ui-field activitylog-page-size"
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
          </div>
        </footer>
      </div>
    </div>
  );
}

// Locked again on every opening: the layout mounts the page anew each time it is shown.
export function ActivityLogPage({ user }: { user: RecheckUser }) {
  const [unlocked, setUnlocked] = useState(false);
  return unlocked ? <UnlockedView /> : <LockedCard user={user} onUnlock={() => setUnlocked(true)} />;
}

export default ActivityLogPage;
