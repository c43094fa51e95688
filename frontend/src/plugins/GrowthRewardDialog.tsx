import { useEffect, useId, useState } from 'react';
import { toast } from 'sonner';
import { getLocalStudents, type RosterStudent } from '../ui/students';
import { useOneShot } from '../ui/useOneShot';
import { wholeNumber, type UserRecord } from '../ui/user';
import { kNoCharacter, postReward } from './lumetCalls';
import { PluginDialog } from './PluginDialog';
import { numberOr } from './questionRecord';

export interface GrowthRewardDialogProps {
  user: UserRecord;
  isAssessment: boolean;
  onClose(): void;
}

const kGrades = [1, 2, 3, 4, 5, 6];
const kClasses = Array.from({ length: 12 }, (_, i) => i + 1);

function useRoster(grade: number, classNum: number) {
  const [students, setStudents] = useState<RosterStudent[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    let live = true;
    setStudents([]);
    if (!grade || !classNum) return;
    setLoading(true);
    getLocalStudents(grade, classNum)
      .then((list) => {
        if (live) setStudents(list.sort((a, b) => (Number(a.number) || 0) - (Number(b.number) || 0)));
      })
      .catch(() => {
        if (live) toast.error('학생 명단을 불러오지 못했습니다.');
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [grade, classNum]);
  return { students, loading };
}

export function GrowthRewardDialog({ user, isAssessment, onClose }: GrowthRewardDialogProps) {
  const [grade, setGrade] = useState(() => wholeNumber(user.grade));
  const [classNum, setClassNum] = useState(() => wholeNumber(user.classNum));
  const { students, loading } = useRoster(grade, classNum);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [delta, setDelta] = useState('10');
  const [reason, setReason] = useState(isAssessment ? '평가 활동 보상' : '과제 활동 보상');
  const deltaId = useId();

  useEffect(() => setSelected(new Set()), [grade, classNum]);

  const allSelected = students.length > 0 && students.every((s) => selected.has(String(s.id)));
  const toggleAll = () => setSelected(allSelected ? new Set() : new Set(students.map((s) => String(s.id))));
  const toggle = (id: string) =>
    setSelected((now) => {
      const next = new Set(now);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const save = useOneShot(async () => {
    const chosen = students.filter((s) => selected.has(String(s.id)));
    if (chosen.length === 0) {
      toast.warning('점수를 조정할 학생을 선택하세요.');
      return;
    }
    const points = numberOr(delta, 0);
    if (points === 0) {
      toast.warning('0이 아닌 점수를 입력하세요.');
      return;
    }
    try {
      for (const s of chosen) {
        const refused = await postReward({
          student_id: s.id,
          student_name: s.name,
          grade: s.grade,
          class_num: s.class_num,
          number: s.number,
          delta: points,
          reason,
        });
        if (refused === kNoCharacter) toast.error(`${s.name} 학생이 아직 캐릭터를 선택하지 않았습니다.`);
        else if (refused !== null) toast.error(`${s.name} 학생 보상 저장 실패`);
      }
      toast.success('보상 점수 조정이 완료되었습니다.');
      onClose();
    } catch {
      toast.error('보상 점수 저장 중 오류가 발생했습니다.');
    }
  });
  const saving = save.running;

  return (
    <PluginDialog title="성장 보상하기" onClose={onClose} className="reward-dialog">
      <p className="ui-page-lead plugin-page-lead">학생별 성장 점수를 플러스 또는 마이너스 할 수 있습니다.</p>
      <div className="ui-row reward-class">
        <select aria-label="학년" className="form-input" value={grade} onChange={(e) => setGrade(Number(e.target.value))}>
          <option value={0}>학년 선택</option>
          {kGrades.map((g) => (
            <option key={g} value={g}>
              {g}학년
            </option>
          ))}
        </select>
        <select aria-label="반" className="form-input" value={classNum} onChange={(e) => setClassNum(Number(e.target.value))}>
          <option value={0}>반 선택</option>
          {kClasses.map((c) => (
            <option key={c} value={c}>
              {c}반
            </option>
          ))}
        </select>
        {students.length > 0 && (
          <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={toggleAll}>
            {allSelected ? '전체 해제' : '전체 선택'}
          </button>
        )}
      </div>
      {user.position === '전담' && grade === 0 && classNum === 0 && (
        <p className="plugin-guide">💡 전담 교사는 보상할 학년과 반을 선택해주세요.</p>
      )}
      <div className="reward-list">
        {loading ? (
          <p className="empty-state plugin-empty">불러오는 중...</p>
        ) : students.length === 0 ? (
          <p className="empty-state plugin-empty">학생 명단이 없습니다.</p>
        ) : (
          students.map((s) => (
            <label key={s.id} className="reward-row">
              <input type="checkbox" checked={selected.has(String(s.id))} onChange={() => toggle(String(s.id))} />
              <span className="reward-number">{s.number}번</span>
              <span className="reward-name">{s.name}</span>
              <span className="reward-class-of">
                {s.grade}학년 {s.class_num}반
              </span>
            </label>
          ))
        )}
      </div>
      <div className="reward-fields">
        <div className="form-group plugin-field">
          <label htmlFor={deltaId}>점수 조정</label>
          <div className="ui-row reward-delta">
            <input id={deltaId} className="form-input" type="number" value={delta} onChange={(e) => setDelta(e.target.value)} />
            <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setDelta('10')}>
              +10
            </button>
            <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setDelta('-10')}>
              -10
            </button>
          </div>
        </div>
        <label className="form-group plugin-field">
          <span className="form-label">사유</span>
          <input className="form-input" value={reason} onChange={(e) => setReason(e.target.value)} />
        </label>
      </div>
      <p className="reward-note">10점마다 다음 단계로 성장하며, 120점을 달성한 학생은 새 캐릭터를 선택해서 다시 키울 수 있습니다.</p>
      <div className="ui-dialog-actions plugin-dialog-buttons">
        <button type="button" className="btn-secondary" onClick={onClose}>
          취소
        </button>
        <button type="button" className="btn-primary" disabled={saving} onClick={() => void save.run()}>
          {saving ? '저장 중...' : '점수 반영'}
        </button>
      </div>
    </PluginDialog>
  );
}
