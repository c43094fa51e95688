// One performance-assessment plan with AI grading of the students' answers, a printable report
// and the sheet as a text file. Everything lives in the page's memory and is gone when it is left.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { downloadText } from '../ui/downloadText';
import type { UserRecord } from '../ui/user';
import { AIWarningBar } from './AIWarningBar';
import {
  assessmentSheet,
  assessmentSheetName,
  freshEntries,
  gradingPrompt,
  kInitialCustomCriterion,
  kInitialPlan,
  kInitialPromptCriterion,
  parseGrading,
  planFromFileName,
  planFromSample,
  type GradingMode,
  type Plan,
  type SamplePlan,
  type StudentEntry,
} from './performancePlan';
import { buildPlanReport } from './planReport';
import { generateOnLocalModel } from './localAI';
import { SamplePlanDialog } from './SamplePlanDialog';
import { StudentListPanel } from './StudentListPanel';
import { errorText } from '../ui/errorText';
import type { RosterStudent } from '../ui/students';
import { useClassStudents } from './useClassRoster';
import './records.css';

const kTaskType = 'student_evaluation';
const kParseDelayMs = 1500;
const kPublishDelayMs = 1200;

export function PerformancePlanPage({ user }: { user: UserRecord }) {
  const { students, loading, grade, classNum } = useClassStudents(user, { serverRefresh: false });
  const [selected, setSelected] = useState<RosterStudent | null>(null);
  const [entries, setEntries] = useState<Record<string, StudentEntry>>({});
  const [plan, setPlan] = useState<Plan>(kInitialPlan);
  const [mode, setMode] = useState<GradingMode>('custom');
  const [customCriterion, setCustomCriterion] = useState(kInitialCustomCriterion);
  const [promptCriterion, setPromptCriterion] = useState(kInitialPromptCriterion);
  const [grading, setGrading] = useState(false);
  const [fileName, setFileName] = useState('');
  const [parsing, setParsing] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const timers = useRef<number[]>([]);
  const libraryButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setEntries(freshEntries(students));
    setSelected((current) => (current && students.some((s) => s.id === current.id) ? current : null));
  }, [students]);

  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);

  const later = (fn: () => void, ms: number) => {
    timers.current.push(window.setTimeout(fn, ms));
  };

  const updateEntry = (id: string, change: Partial<StudentEntry>) =>
    setEntries((all) => ({ ...all, [id]: { ...(all[id] ?? { answer: '', score: '', feedback: '', graded: false }), ...change } }));

  const setPlanField = (field: keyof Plan, value: string) => setPlan((p) => ({ ...p, [field]: value }));

  const grade_ = async () => {
    if (!selected) {
      toast.error('채점할 학생을 먼저 선택하세요.');
      return;
    }
    const student = selected;
    const answer = entries[student.id]?.answer ?? '';
    if (!answer.trim()) {
      toast.error('학생의 답변이 입력되지 않았습니다.');
      return;
    }
    setGrading(true);
    try {
      const criterion = mode === 'custom' ? customCriterion : promptCriterion;
      const text = await generateOnLocalModel(kTaskType, gradingPrompt(plan, mode, criterion, answer));
      if (text === null || text.trim() === '') return;
      const result = parseGrading(text);
      if (result.score === null) {
        updateEntry(student.id, { score: '', feedback: result.feedback, graded: false });
        toast.warning(`${student.name} 학생의 채점 결과에서 점수를 찾지 못했습니다. 점수를 직접 입력해 주세요.`);
      } else {
        updateEntry(student.id, { score: result.score, feedback: result.feedback, graded: true });
        toast.success(`${student.name} 학생의 AI 자동 채점이 완료되었습니다!`);
      }
    } catch (err) {
      toast.error('AI 채점 오류: ' + errorText(err, ''));
    } finally {
      setGrading(false);
    }
  };

  const chooseFile = (file: File | undefined) => {
    if (!file) return;
    setFileName(file.name);
    setParsing(true);
    later(() => {
      setParsing(false);
      setPlan(planFromFileName(file.name));
      toast.success('수행평가 계획서 파일 분석 및 파싱이 완료되었습니다.');
    }, kParseDelayMs);
  };

  // Focus goes back to the button that opened the library.
  const closeLibrary = () => {
    setLibraryOpen(false);
    libraryButton.current?.focus();
  };

  const takeSample = (sample: SamplePlan) => {
    setPlan(planFromSample(sample));
    closeLibrary();
    toast.success(`${sample.school}의 수행평가 계획서를 복제하여 반영했습니다.`);
  };

  const downloadSheet = () => {
    downloadText(assessmentSheet(plan), assessmentSheetName(plan), 'text/plain;charset=utf-8');
    toast.success('수행평가지가 다운로드용 텍스트 파일로 저장되었습니다.');
  };

  const printReport = () => {
    const report = window.open('', '_blank', 'width=900,height=800');
    if (!report) {
      toast.error('팝업 차단이 활성화되어 있습니다. 팝업을 허용해주세요.');
      return;
    }
    report.document.open();
    report.document.write(buildPlanReport({ plan, students, entries, teacherName: user.name, grade, classNum }));
    report.document.close();
    toast.success('수행평가 결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.');
  };

  const publish = () => {
    setPublishing(true);
    later(() => {
      setPublishing(false);
      toast.success('수행평가 문항과 계획이 학생용 웹(student-web)으로 온라인 배포되었습니다!');
    }, kPublishDelayMs);
  };

  const entry = selected ? entries[selected.id] : undefined;

  return (
    <div className="records-page">
      <AIWarningBar />
      <div className="records-columns">
        <StudentListPanel
          students={students}
          loading={loading}
          selectedId={selected?.id ?? null}
          onSelect={setSelected}
          badge={(s) => (entries[s.id]?.graded ? <span className="ui-badge records-chip is-success records-chip-green">{entries[s.id].score}점</span> : null)}
        />
        <div className="records-main">
          <div className="ui-panel records-card ui-page-head records-head">
            <div>
              <h2>수행평가 계획 수립 &amp; AI 자동 채점</h2>
              <p>수행평가 계획서를 등록하고 타학교 문제를 활용하여 학생 답변을 AI로 채점 및 배포합니다.</p>
            </div>
            <div className="ui-row records-actions">
              <button type="button" ref={libraryButton} className="btn-secondary" onClick={() => setLibraryOpen(true)}>
                타학교 평가지 클론/검색
              </button>
              <button type="button" className="btn-secondary" onClick={downloadSheet}>
                평가지 파일 다운로드
              </button>
              <button type="button" className="btn-secondary" onClick={printReport}>
                결과 PDF 출력/인쇄
              </button>
              <button type="button" className="btn-primary" disabled={publishing} onClick={publish}>
                {publishing ? '배포 중...' : '학생 웹으로 배포'}
              </button>
            </div>
          </div>

          <div className="records-panels">
            <section className="ui-panel records-card ui-stack records-stack" aria-labelledby="plan-upload-title">
              <h3 id="plan-upload-title" className="records-panel-title">
                수행평가 계획서 업로드 및 파싱
              </h3>
              <label className="records-file">
                <i className="fi fi-rr-upload" aria-hidden="true" />
                {parsing ? '계획서 구조 및 채점기준 추출 중...' : fileName || '평가 계획서 파일 업로드 (PDF/HWP/Word)'}
                <input
                  type="file"
                  accept=".pdf,.hwp,.docx,.doc,.txt"
                  onChange={(e) => {
                    chooseFile(e.target.files?.[0]);
                    e.target.value = '';
                  }}
                />
              </label>
              <label className="records-field">
                평가 문항 / 과제 지시서
                <textarea rows={5} value={plan.questions} onChange={(e) => setPlanField('questions', e.target.value)} />
              </label>
            </section>
            <section className="ui-panel records-card ui-stack records-stack" aria-labelledby="plan-criteria-title">
              <h3 id="plan-criteria-title" className="records-panel-title">
                평가 영역 및 세부 채점기준
              </h3>
              <div className="records-field">
                수행평가 과목 및 타이틀
                <div className="records-form-row" style={{ gridTemplateColumns: '1fr 2fr' }}>
                  <input aria-label="과목" value={plan.subject} onChange={(e) => setPlanField('subject', e.target.value)} />
                  <input aria-label="평가명" value={plan.title} onChange={(e) => setPlanField('title', e.target.value)} />
                </div>
              </div>
              <label className="records-field">
                세부 평가 기준 및 배점 비율
                <textarea rows={4} value={plan.criteria} onChange={(e) => setPlanField('criteria', e.target.value)} />
              </label>
            </section>
          </div>

          <section className="ui-panel records-card ui-stack records-stack" aria-labelledby="plan-grading-title">
            <h3 id="plan-grading-title" className="records-panel-title">
              AI 자동 채점 / 배점 설정
            </h3>
            <fieldset className="records-modes">
              <legend className="records-visually-hidden">채점 방식</legend>
              <label>
                <input type="radio" name="plan-grading-mode" checked={mode === 'custom'} onChange={() => setMode('custom')} />
                사용자 정의 키워드 및 추가 기준 채점
              </label>
              <label>
                <input type="radio" name="plan-grading-mode" checked={mode === 'prompt'} onChange={() => setMode('prompt')} />
                프리셋 / AI 채점 프롬프트 직접 지시
              </label>
            </fieldset>
            {mode === 'custom' ? (
              <label className="records-field">
                정답 핵심 키워드 및 예시문구
                <textarea
                  rows={2}
                  placeholder="예: '광합성', '산소', '이산화탄소' 단어가 필수적으로 포함될 것"
                  value={customCriterion}
                  onChange={(e) => setCustomCriterion(e.target.value)}
                />
              </label>
            ) : (
              <label className="records-field">
                AI 채점 프롬프트 지시사항
                <textarea
                  rows={2}
                  placeholder="예: 학생이 맞춤법 오류를 낸 부분을 지적하고, 핵심 주제를 정확히 파악했는지 확인하여 100점 만점으로 차감 채점해줘."
                  value={promptCriterion}
                  onChange={(e) => setPromptCriterion(e.target.value)}
                />
              </label>
            )}
            {selected && entry ? (
              <>
                <div className="ui-row records-grading-line">
                  <span>
                    {selected.grade}학년 {selected.class_num}반 {selected.number}번 {selected.name} 학생 채점
                  </span>
                  <button type="button" className="btn-primary" disabled={grading} onClick={() => void grade_()}>
                    {grading ? 'AI 채점 중...' : 'AI 자동 채점 시작'}
                  </button>
                </div>
                <label className="records-field">
                  학생 제출 답변
                  <textarea rows={4} value={entry.answer} onChange={(e) => updateEntry(selected.id, { answer: e.target.value })} />
                </label>
                <label className="records-field">
                  채점 점수 (100점 만점)
                  <input
                    type="number"
                    value={entry.score}
                    onChange={(e) => updateEntry(selected.id, { score: e.target.value, graded: e.target.value !== '' })}
                  />
                </label>
                <label className="records-field">
                  AI 상세 피드백 코멘트
                  <textarea rows={3} value={entry.feedback} onChange={(e) => updateEntry(selected.id, { feedback: e.target.value })} />
                </label>
              </>
            ) : (
              <p className="ui-muted records-muted">왼쪽 학생 목록에서 학생을 선택하여 제출 답변을 검토하고 자동 채점을 진행하세요.</p>
            )}
          </section>
        </div>
      </div>
      {libraryOpen && <SamplePlanDialog onTake={takeSample} onClose={closeLibrary} />}
    </div>
  );
}

export default PerformancePlanPage;
