// Picks achievement standards of the national curriculum for the subject-learning page.
import { useEffect, useMemo, useRef, useState } from 'react';
import { presetSubjectFilter, standardsSchoolLevel } from './subjectLists';
import { useDialogKeys } from '../ui/useDialogKeys';
import { getCurriculumStandards } from './calls';
import type { CurriculumStandard } from '../bridge/operations.gen';


export interface SubjectStandardsDialogProps {
  school: string;
  grade: number;
  subject: string;
  onClose(): void;
  // The chosen texts, in the order of choosing.
  onPick(texts: string[]): void;
}

const standardText = (s: CurriculumStandard) => `[${s.achievement_code}] ${s.content}`;

export function SubjectStandardsDialog({ school, grade, subject, onClose, onPick }: SubjectStandardsDialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const [standards, setStandards] = useState<CurriculumStandard[]>([]);
  const [filter, setFilter] = useState('');
  const [search, setSearch] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  useDialogKeys(card, onClose);

  useEffect(() => {
    let live = true;
    getCurriculumStandards('', standardsSchoolLevel(school, grade))
      .then((list: unknown) => {
        if (!live) return;
        const loaded: CurriculumStandard[] = Array.isArray(list) ? list : [];
        setStandards(loaded);
        if (loaded.length > 0 && subject) setFilter(presetSubjectFilter(loaded.map((s) => s.subject), subject));
      })
      .catch((err) => console.error('성취기준을 불러오지 못했습니다', err));
    return () => {
      live = false;
    };
    // Loaded once per opening of the dialog.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const subjects = useMemo(() => [...new Set(standards.map((s) => s.subject))].sort(), [standards]);
  const shown = useMemo(() => {
    const needle = search.toLowerCase();
    return standards.filter(
      (s) =>
        (filter === '' || s.subject === filter) &&
        [s.content, s.achievement_code, s.area_name].some((f) => (f ?? '').toLowerCase().includes(needle)),
    );
  }, [standards, filter, search]);

  const toggle = (text: string) =>
    setPicked((list) => (list.includes(text) ? list.filter((t) => t !== text) : [...list, text]));

  return (
    <div className="dialog-backdrop">
      <div ref={card} className="ui-dialog records-dialog" role="dialog" aria-modal="true" aria-labelledby="standards-dialog-title">
        <div className="ui-dialog-head records-dialog-head">
          <div>
            <h2 id="standards-dialog-title">국가교육과정 성취기준 불러오기</h2>
            <p className="ui-muted records-muted">2022 개정 교육과정 데이터베이스에서 교과목 성취기준을 검색하고 선택하세요.</p>
          </div>
          <button type="button" className="ui-dialog-close records-dialog-close" aria-label="닫기" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="subject-dialog-filters">
          <select className="ui-field" aria-label="과목 필터" value={filter} onChange={(e) => setFilter(e.target.value)}>
            <option value="">전체 과목</option>
            {subjects.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
          <input
            className="ui-field"
            data-autofocus
            aria-label="성취기준 검색"
            placeholder="성취기준 내용 또는 코드(예: 9국01) 검색..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <div className="records-dialog-list subject-standard-list">
          {standards.length === 0 ? (
            <p className="ui-muted records-muted">성취기준 데이터를 불러오는 중입니다...</p>
          ) : shown.length === 0 ? (
            <p className="ui-muted records-muted">조건에 맞는 성취기준이 없습니다. 검색어를 변경해 보세요.</p>
          ) : (
            shown.map((s) => {
              const text = standardText(s);
              return (
                <label key={`${s.achievement_code}|${s.subject}|${s.content}`} className="subject-standard">
                  <input type="checkbox" checked={picked.includes(text)} onChange={() => toggle(text)} />
                  <span>
                    <strong>{s.achievement_code}</strong> <span className="ui-badge records-chip is-muted records-chip-gray">{s.area_name}</span>{' '}
                    <span className="ui-badge records-chip">{s.subject}</span>
                    <span className="subject-standard-content">{s.content}</span>
                  </span>
                </label>
              );
            })
          )}
        </div>
        <div className="records-form-buttons subject-dialog-foot">
          <span>선택됨: {picked.length}개</span>
          <span className="ui-row records-actions">
            <button type="button" className="btn-secondary" onClick={onClose}>
              취소
            </button>
            <button type="button" className="btn-primary" disabled={picked.length === 0} onClick={() => onPick(picked)}>
              선택 완료
            </button>
          </span>
        </div>
      </div>
    </div>
  );
}
