// The behaviour-and-overall-opinion texts of the teacher's class: written by hand or drafted by a
// local model for the whole class, with the archive of earlier texts and a NEIS copy mode.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { setWindowAlwaysOnTop } from '../ui/windowControl';
import type { UserRecord } from '../ui/user';
import { AIWarningBar } from './AIWarningBar';
import { OpinionHistoryDialog } from './OpinionHistoryDialog';
import { useOpinionBoxes } from './opinionBoxes';
import { OpinionRow } from './OpinionRow';
import { errorText } from '../ui/errorText';
import type { RosterStudent } from '../ui/students';
import { useClassStudents } from './useClassRoster';
import { useOpinionDrafting } from './useOpinionDrafting';
import { useOpinionTexts } from './useOpinionTexts';
import { useRunFocus } from './useRunFocus';
import './records.css';
import './opinion.css';
import { saveOpinionHistory } from './calls';

const kCopyToast = 'opinion-copy-toast';

export function BehaviorOpinionPage({ user }: { user: UserRecord }) {
  const { students, loading: rosterLoading, grade, classNum } = useClassStudents(user, { serverRefresh: true });
  const texts = useOpinionTexts(user, grade > 0 && classNum > 0);
  const boxes = useOpinionBoxes();
  const drafting = useOpinionDrafting(students, texts.latestTextOf, texts.put, (id) =>
    boxes.newerThanDraft(id, texts.latestTextOf(id)),
  );
  const runFocus = useRunFocus(drafting.drafting);
  const [historyOf, setHistoryOf] = useState<RosterStudent | null>(null);
  const [clipboardMode, setClipboardMode] = useState(false);
  const clipboardRef = useRef(false);

  // The window stays above others only while the mode is on; leaving the page ends it.
  useEffect(
    () => () => {
      if (clipboardRef.current) setWindowAlwaysOnTop(false);
    },
    [],
  );

  const toggleClipboard = () => {
    const next = !clipboardRef.current;
    clipboardRef.current = next;
    setClipboardMode(next);
    setWindowAlwaysOnTop(next);
    if (next) toast.success('나이스 자동 클립보드 켜짐 (항상 위 고정)\n학생 칸을 누르면 즉시 복사됩니다!', { duration: 4000 });
    else toast.error('자동 클립보드 모드가 해제되었습니다.');
  };

  const copy = async (student: RosterStudent) => {
    const text = texts.textOf(student.id);
    if (text === '') {
      toast.error('복사할 내용이 없습니다.', { id: kCopyToast });
      return;
    }
    try {
      await navigator.clipboard.writeText(text);
      toast.success(`[${student.name}] 복사 완료! 나이스 창에 붙여넣으세요.`, { id: kCopyToast });
    } catch {
      toast.error('클립보드에 복사하지 못했습니다.', { id: kCopyToast });
    }
  };

  const saveEdit = async (student: RosterStudent, value: string) => {
    try {
      await texts.save(student.id, value);
      toast.success('저장되었습니다.');
    } catch (err) {
      toast.error(`저장 실패: ${errorText(err, '')}`);
    }
  };

  const restore = async (student: RosterStudent, content: string) => {
    const current = texts.latestTextOf(student.id).trim();
    if (current !== '') await saveOpinionHistory(student.id, current);
    await texts.save(student.id, content);
  };

  const loading = rosterLoading || texts.loading;
  const classLabel = `${grade}학년 ${classNum}반`;
  const { progress } = drafting;

  return (
    <div className="records-page opinion-page">
      <AIWarningBar />
      <div className="ui-page-head opinion-head">
        <h2>행동특성 및 종합의견 관리</h2>
        {drafting.drafting ? (
          <div className="ui-row opinion-progress" role="status">
            <span className="spinner dark opinion-spinner" aria-hidden="true" />
            <span>
              {progress ? `실시간 개별 생성 중... (${progress.position}/${progress.total} - ${progress.name})` : '실시간 생성 중...'}
            </span>
            <span className="opinion-elapsed">{drafting.elapsed}s</span>
            <button ref={runFocus.cancel} type="button" className="btn-secondary" onClick={drafting.cancel}>
              취소
            </button>
          </div>
        ) : (
          <div className="ui-row opinion-actions">
            <button
              ref={runFocus.start}
              type="button"
              className="btn-primary"
              disabled={students.length === 0}
              onClick={() => void drafting.start()}
            >
              ✨ AI 일괄 자동 생성
            </button>
            <button
              type="button"
              className={clipboardMode ? 'btn-primary opinion-clipboard-on' : 'btn-secondary'}
              aria-pressed={clipboardMode}
              disabled={students.length === 0}
              onClick={toggleClipboard}
            >
              📋 나이스 자동 클립보드 {clipboardMode ? 'ON' : 'OFF'}
            </button>
          </div>
        )}
      </div>
      <p className="ui-muted records-muted">
        학생별 행동특성 및 종합의견을 작성하고 관리합니다. AI를 활용해 클릭 한 번으로 수집된 상담/수행평가 기록을 토대로
        종합의견을 스케치할 수 있습니다.
      </p>
      {loading ? (
        <p className="ui-muted records-muted ui-dashed opinion-empty">데이터를 불러오는 중입니다...</p>
      ) : students.length === 0 ? (
        <div className="ui-dashed opinion-empty">
          <span className="opinion-empty-icon" aria-hidden="true">
            👨🎓
          </span>
          <p>조회된 학생이 없습니다. 학생관리 메뉴에서 먼저 학생을 등록해주세요.</p>
        </div>
      ) : (
        <ul className="ui-card ui-plain-list opinion-list">
          {students.map((s) => (
            <OpinionRow
              key={s.id}
              student={s}
              classLabel={classLabel}
              text={texts.textOf(s.id)}
              clipboardMode={clipboardMode}
              boxes={boxes}
              onLeave={(value) => void saveEdit(s, value)}
              onCopy={() => void copy(s)}
              onHistory={() => setHistoryOf(s)}
            />
          ))}
        </ul>
      )}
      {historyOf && (
        <OpinionHistoryDialog
          student={historyOf}
          onRestore={(content) => restore(historyOf, content)}
          onClose={() => setHistoryOf(null)}
        />
      )}
    </div>
  );
}

export default BehaviorOpinionPage;
