import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import { toast } from 'sonner';
import { offers } from '../bridge';
import { deleteDerezorClass, getDerezorClasses, insertDerezorClass } from './calls';
import { errorText } from '../ui/errorText';
import type { DerezorClass } from '../bridge/operations.gen';

// The teacher's registered classes as chips above the student list: one click switches class,
// "반 추가" registers another, "×" takes one off the list (its students stay in the roster).

export type { DerezorClass };

export interface ClassChipsProps {
  selectedGrade: number;
  selectedClass: number;
  onSelect(grade: number, classNum: number): void;
}

// Dispatched on window by the roster workbook import after it registered classes.
export const kClassesChangedEvent = 'derezor-classes-changed';

const kMissingOperation = '백엔드 함수를 찾을 수 없습니다.';
const kGrades = [1, 2, 3, 4, 5, 6];
const kClasses = Array.from({ length: 12 }, (_, i) => i + 1);

export function roleLabel(role: string): string {
  return role === 'subject' ? '전담' : '담임';
}

const styles: Record<string, CSSProperties> = {
  bar: { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, margin: '8px 0' },
  label: { fontWeight: 600, marginRight: 4 },
  chip: {
    display: 'inline-flex',
    alignItems: 'center',
    gap: 6,
    padding: '4px 10px',
    borderRadius: 999,
    border: '1px solid #cbd5e1',
    background: '#fff',
  },
  select: { border: 'none', background: 'transparent', cursor: 'pointer', padding: 0, color: 'inherit', font: 'inherit' },
  selected: { background: '#e0e7ff', borderColor: '#6366f1', color: '#3730a3', fontWeight: 600 },
  remove: { border: 'none', background: 'transparent', cursor: 'pointer', padding: 0, color: '#64748b' },
  empty: { color: '#64748b' },
  form: { display: 'inline-flex', alignItems: 'center', gap: 6 },
};

export function ClassChips({ selectedGrade, selectedClass, onSelect }: ClassChipsProps) {
  const [classes, setClasses] = useState<DerezorClass[]>([]);
  const [adding, setAdding] = useState(false);
  const [grade, setGrade] = useState('');
  const [classNum, setClassNum] = useState('');
  const [role, setRole] = useState('homeroom');

  const load = useCallback(async () => {
    if (!offers('GetDerezorClasses')) {
      toast.error(kMissingOperation);
      return;
    }
    try {
      setClasses(await getDerezorClasses());
    } catch (err) {
      // an unreadable list shows no classes
      if (err instanceof SyntaxError) setClasses([]);
      else console.error('[ClassChips] GetDerezorClasses failed:', err);
    }
  }, []);

  useEffect(() => {
    void load();
    const reload = () => void load();
    window.addEventListener(kClassesChangedEvent, reload);
    return () => window.removeEventListener(kClassesChangedEvent, reload);
  }, [load]);

  const closeForm = () => {
    setAdding(false);
    setGrade('');
    setClassNum('');
    setRole('homeroom');
  };

  const remove = async (c: DerezorClass) => {
    if (!window.confirm(`${c.grade}학년 ${c.class_num}반을 내 학급 목록에서 제거할까요?\n(학생 데이터는 삭제되지 않습니다.)`)) {
      return;
    }
    if (!offers('DeleteDerezorClass')) {
      toast.error(kMissingOperation);
      return;
    }
    try {
      await deleteDerezorClass(c.id);
      await load();
      toast.success('학급이 목록에서 제거되었습니다.');
    } catch (err) {
      toast.error(errorText(err, '제거에 실패했습니다.'));
    }
  };

  const add = async () => {
    if (!grade || !classNum) {
      toast.error('학년과 반을 선택해 주세요.');
      return;
    }
    if (!offers('InsertDerezorClass')) {
      toast.error(kMissingOperation);
      return;
    }
    const g = Number(grade);
    const n = Number(classNum);
    try {
      await insertDerezorClass(JSON.stringify({ grade: g, class_num: n, role, school_year: 0 }));
      await load();
      onSelect(g, n);
      closeForm();
      toast.success(`${g}학년 ${n}반(${roleLabel(role)}) 등록됨`);
    } catch (err) {
      toast.error(errorText(err, '학급 등록에 실패했습니다.'));
    }
  };

  return (
    <div className="class-chips" style={styles.bar}>
      <span style={styles.label}>내 학급</span>
      {classes.length === 0 ? (
        <span style={styles.empty}>등록된 학급이 없습니다. 맡는 반을 추가하세요(담임/전담 다중반 가능).</span>
      ) : (
        classes.map((c) => {
          const selected = c.grade === selectedGrade && c.class_num === selectedClass;
          return (
            <span
              key={c.id}
              className={selected ? 'class-chip class-chip-selected' : 'class-chip'}
              data-selected={selected ? 'true' : 'false'}
              style={selected ? { ...styles.chip, ...styles.selected } : styles.chip}
            >
              <button type="button" style={styles.select} onClick={() => onSelect(c.grade, c.class_num)}>
                {`${c.grade}학년 ${c.class_num}반 · ${roleLabel(c.role)}`}
              </button>
              <button
                type="button"
                title="목록에서 제거"
                aria-label="목록에서 제거"
                style={styles.remove}
                onClick={() => void remove(c)}
              >
                ×
              </button>
            </span>
          );
        })
      )}
      {adding ? (
        <span style={styles.form}>
          <select className="ui-field" aria-label="학년" value={grade} onChange={(e) => setGrade(e.target.value)}>
            <option value="">학년</option>
            {kGrades.map((g) => (
              <option key={g} value={String(g)}>
                {g}
              </option>
            ))}
          </select>
          <select className="ui-field" aria-label="반" value={classNum} onChange={(e) => setClassNum(e.target.value)}>
            <option value="">반</option>
            {kClasses.map((n) => (
              <option key={n} value={String(n)}>
                {n}
              </option>
            ))}
          </select>
          <select className="ui-field" aria-label="역할" value={role} onChange={(e) => setRole(e.target.value)}>
            <option value="homeroom">담임</option>
            <option value="subject">전담</option>
          </select>
          <button type="button" className="btn-primary btn-small" onClick={() => void add()}>
            추가
          </button>
          <button type="button" className="btn-secondary btn-small" onClick={closeForm}>
            취소
          </button>
        </span>
      ) : (
        <button type="button" className="btn-secondary btn-small" onClick={() => setAdding(true)}>
          <i className="fi fi-rr-plus" aria-hidden="true" />
          반 추가
        </button>
      )}
    </div>
  );
}
