// The teacher's performance-assessment records per student, with AI-written remarks.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../ui/user';
import { AIWarningBar } from './AIWarningBar';
import { subjectMenu } from './curriculumSubjects';
import { EvaluationForm } from './EvaluationForm';
import { EvaluationTable } from './EvaluationTable';
import { evaluationsOf, loadEvaluations, type EvalRecord, type WritingMode } from './evaluations';
import { StudentListPanel } from './StudentListPanel';
import type { RosterStudent } from '../ui/students';
import { useClassStudents } from './useClassRoster';
import './records.css';
import { deleteCurriculumEvaluation } from './calls';

export function CurriculumPage({ user }: { user: UserRecord }) {
  const { students, loading, grade } = useClassStudents(user, { serverRefresh: true });
  const [selected, setSelected] = useState<RosterStudent | null>(null);
  const [records, setRecords] = useState<EvalRecord[]>([]);
  const [recordsLoading, setRecordsLoading] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [mode, setMode] = useState<WritingMode>('blend');
  // Only the answer for the student chosen last is shown.
  const request = useRef(0);

  const loadRecords = useCallback(async (student: RosterStudent) => {
    const ticket = ++request.current;
    setRecordsLoading(true);
    let list: EvalRecord[] = [];
    try {
      list = evaluationsOf(await loadEvaluations(), student.id);
    } catch (err) {
      console.error('[curriculum] GetCurriculumEvaluations failed:', err);
    }
    if (ticket !== request.current) return;
    setRecords(list);
    setRecordsLoading(false);
  }, []);

  useEffect(() => {
    if (selected && !students.some((s) => s.id === selected.id)) {
      request.current++;
      setSelected(null);
      setFormOpen(false);
    }
  }, [students, selected]);

  const choose = (student: RosterStudent) => {
    setSelected(student);
    setRecords([]);
    void loadRecords(student);
  };

  const remove = async (record: EvalRecord) => {
    if (!window.confirm('이 수행평가 기록을 삭제하시겠습니까?')) return;
    try {
      await deleteCurriculumEvaluation(record.id);
      toast.success('삭제되었습니다.');
      if (selected) void loadRecords(selected);
    } catch (err) {
      console.error('[curriculum] DeleteCurriculumEvaluation failed:', err);
      toast.error('삭제에 실패했습니다.');
    }
  };

  return (
    <div className="records-page">
      <AIWarningBar />
      <div className="records-columns">
        <StudentListPanel students={students} loading={loading} selectedId={selected?.id ?? null} onSelect={choose} />
        <div className="records-main">
          {!selected ? (
            <div className="ui-panel records-card records-placeholder">
              왼쪽에서 학생을 선택하면 수행평가 기록을 확인하고 추가할 수 있습니다.
            </div>
          ) : (
            <div className="ui-panel records-card records-main">
              <div className="ui-page-head records-head">
                <div>
                  <h2>{selected.name} 학생 수행평가 기록</h2>
                  <p>
                    {selected.grade}학년 {selected.class_num}반 {selected.number}번
                  </p>
                </div>
                <button type="button" className="btn-primary" aria-expanded={formOpen} onClick={() => setFormOpen(!formOpen)}>
                  평가 추가
                </button>
              </div>
              {formOpen && (
                <EvaluationForm
                  key={selected.id}
                  student={selected}
                  subjects={subjectMenu(user.school, grade)}
                  mode={mode}
                  onModeChange={setMode}
                  onCancel={() => setFormOpen(false)}
                  onSaved={() => {
                    setFormOpen(false);
                    void loadRecords(selected);
                  }}
                />
              )}
              {recordsLoading ? (
                <p className="ui-muted records-muted">불러오는 중...</p>
              ) : records.length === 0 ? (
                <p className="ui-muted records-muted">아직 수행평가 기록이 없습니다.</p>
              ) : (
                <EvaluationTable records={records} onDelete={(r) => void remove(r)} />
              )}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

export default CurriculumPage;
