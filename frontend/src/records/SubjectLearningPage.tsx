// Subject remarks of the school record for a whole class: base sentences and standards per class
// and subject, one AI-written remark per student, editing, copying and the NEIS order mode.
import { useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { wholeNumber, type UserRecord } from '../ui/user';
import { AIWarningBar } from './AIWarningBar';
import type { RosterStudent } from './neisCopy';
import { SubjectEntryList } from './SubjectEntryList';
import { SubjectResultTable } from './SubjectResultTable';
import { SubjectStandardsDialog } from './SubjectStandardsDialog';
import {
  allResultsText,
  codePointLength,
  customSubjectsKey,
  hasRemark,
  nonBlank,
  storedTexts,
  storeTexts,
  subjectList,
} from './subjectLists';
import { copyText } from './subjectClipboard';
import type { Place } from './subjectRemarksState';
import { useClassRosterState } from './useClassRoster';
import { useNeisOrder } from './useNeisOrder';
import { useRemarkGeneration } from './useRemarkGeneration';
import { useRunFocus } from './useRunFocus';
import { useSubjectRemarks } from './useSubjectRemarks';
import { useSubjectStandards } from './useSubjectStandards';
import './records.css';
import './subjectLearning.css';

const kNeedSentence = '기본 문장을 적어도 1개 입력해주세요.';

export function SubjectLearningPage({ user }: { user: UserRecord }) {
  const school = user.school ?? '';
  const [grade, setGrade] = useState(() => wholeNumber(user.grade));
  const [classNum, setClassNum] = useState(() => wholeNumber(user.classNum));
  useEffect(() => setGrade(wholeNumber(user.grade)), [user.grade]);
  useEffect(() => setClassNum(wholeNumber(user.classNum)), [user.classNum]);

  const { roster, loading } = useClassRosterState(grade, classNum);
  const [custom, setCustom] = useState<string[]>(() => storedTexts(customSubjectsKey(school, wholeNumber(user.grade))));
  useEffect(() => setCustom(storedTexts(customSubjectsKey(school, grade))), [school, grade]);
  const subjects = useMemo(() => subjectList(school, grade, custom), [school, grade, custom]);
  const [subject, setSubject] = useState('');
  const [newSubject, setNewSubject] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);

  const place: Place = { grade, classNum, subject };
  const remarks = useSubjectRemarks(place, roster);
  const { rows, sentences, loaded, changeSentences } = remarks;
  const { standards, changeStandards } = useSubjectStandards(school, place);

  // ---- subject and class ----

  useEffect(() => {
    if (!subjects.includes(subject)) setSubject(subjects[0] ?? '');
  }, [subjects, subject]);

  const addSubject = () => {
    const name = newSubject.trim();
    if (!name) return;
    setSubject(name);
    setNewSubject('');
    if (subjects.includes(name)) return;
    const next = [...custom, name];
    setCustom(next);
    storeTexts(customSubjectsKey(school, grade), next);
    toast.success(`${name} 과목을 추가했습니다.`);
  };

  const changeClass = (nextGrade: number, nextClass: number) => {
    setGrade(nextGrade);
    setClassNum(nextClass);
  };

  // ---- generation ----

  const generation = useRemarkGeneration(remarks.updateRow, remarks.currentRows);
  const running = generation.running;
  const runFocus = useRunFocus(running);
  const input = () => ({
    at: { ...remarks.currentPlace() },
    students: [...roster],
    base: nonBlank(sentences),
    standards: nonBlank(standards),
  });

  const runBatch = () => {
    const job = input();
    if (job.base.length === 0) return void toast.error(kNeedSentence);
    if (job.students.length === 0) return void toast.error('등록된 학생이 없습니다.');
    const question = [
      `[${subject}] ${job.students.length}명 교과학습발달상황을 생성합니다.`,
      '앞뒤 바꾸기 + 어감 변형을 동시에 적용하며,',
      '이미 생성된 문장을 참고해 각 학생마다 다른 문장을 만듭니다.',
      '',
      '계속 진행하시겠습니까?',
    ].join('\n');
    if (window.confirm(question)) void generation.runBatch(job);
  };

  const regenerate = (position: number) => {
    const job = input();
    if (job.base.length === 0) return void toast.error(kNeedSentence);
    void generation.regenerate(job, position);
  };

  // ---- copying and the NEIS order ----

  const copyOne = async (s: RosterStudent) => {
    const row = remarks.currentRows()[s.id];
    if (!hasRemark(row)) return void toast.error('복사할 내용이 없습니다.');
    if (await copyText(row.text)) toast.success(`[${s.name}] 복사 완료!`);
  };

  const copyAll = async () => {
    if (await copyText(allResultsText(roster, remarks.currentRows()))) toast.success('전체 결과 복사 완료!');
  };

  const resetAll = () => {
    if (!window.confirm('모든 생성 결과를 초기화하시겠습니까?')) return;
    remarks.resetRows();
    toast.success('초기화되었습니다.');
  };

  const neis = useNeisOrder(roster, remarks.currentRows);

  // ---- what is shown ----

  const filled = nonBlank(sentences);
  const sentenceLength = codePointLength(filled.join(' '));
  const withText = roster.filter((s) => hasRemark(rows[s.id])).length;
  const cursorStudent = roster[neis.cursor];

  const subjectOptions = subjects.map((s) => (
    <option key={s} value={s}>
      {s}
    </option>
  ));

  return (
    <div className="records-page subject-page">
      <AIWarningBar />
      <div className="ui-panel records-card ui-page-head records-head">
        <div>
          <h2>교과학습발달상황</h2>
          <p className="ui-muted records-muted">
            교과목별 기본 문장을 저장하고, "앞뒤 바꾸기"·"어감 변형" 방식으로 학생마다 다른 개성 있는 평어를 생성합니다.
          </p>
        </div>
      </div>

      <section className="ui-panel records-card subject-settings" aria-labelledby="subject-settings-title">
        <h3 id="subject-settings-title" className="records-panel-title">
          생성 설정 {loaded && <span className="ui-badge records-chip is-success records-chip-green">저장된 문장 불러옴</span>}
        </h3>
        <div className="subject-columns">
          <div className="ui-stack records-stack">
            <h4>대상 학급</h4>
            <div className="subject-class-row">
              <label className="records-field">
                <span>학년</span>
                <select value={grade} disabled={running} onChange={(e) => changeClass(Number(e.target.value), classNum)}>
                  {grade === 0 && <option value={0}>선택</option>}
                  {[1, 2, 3, 4, 5, 6].map((g) => (
                    <option key={g} value={g}>
                      {g}학년
                    </option>
                  ))}
                </select>
              </label>
              <label className="records-field">
                <span>반</span>
                <select value={classNum} disabled={running} onChange={(e) => changeClass(grade, Number(e.target.value))}>
                  {classNum === 0 && <option value={0}>선택</option>}
                  {Array.from({ length: 12 }, (_, i) => i + 1).map((c) => (
                    <option key={c} value={c}>
                      {c}반
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <p className="ui-muted records-muted">여러 반 수업이나 전담 과목은 학급을 바꿔가며 학생 목록과 결과를 따로 관리합니다.</p>
          </div>

          <div className="ui-stack records-stack">
            <label className="records-field">
              <span>교과목 선택</span>
              <select
                value={subject}
                disabled={running}
                onChange={(e) => setSubject(e.target.value)}
              >
                {subjectOptions}
              </select>
            </label>
            <div className="subject-add">
              <input
                className="ui-field"
                aria-label="과목 추가"
                placeholder="과목 추가"
                value={newSubject}
                disabled={running}
                onChange={(e) => setNewSubject(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    addSubject();
                  }
                }}
              />
              <button
                type="button"
                className="btn-secondary btn-small"
                title="과목 추가"
                aria-label="과목 추가"
                disabled={running || newSubject.trim() === ''}
                onClick={addSubject}
              >
                +
              </button>
            </div>
            <div className="subject-strategy">
              <h4>생성 전략</h4>
              <p>
                <i className="fi fi-rr-shuffle" aria-hidden="true" /> <strong>앞뒤 바꾸기</strong> <span className="ui-muted records-muted">홀수 번 학생</span>
              </p>
              <p>
                <i className="fi fi-rr-magic-wand" aria-hidden="true" /> <strong>어감 변형</strong> <span className="ui-muted records-muted">짝수 번 학생</span>
              </p>
            </div>
          </div>

          <div className="ui-stack records-stack">
            <div className="records-field-head">
              <span>
                성취기준 <span className="ui-muted records-muted">(선택, 문장 생성에 반영)</span>
              </span>
              <span className="ui-row records-actions">
                <button type="button" className="btn-secondary btn-small" onClick={() => setDialogOpen(true)}>
                  DB에서 불러오기
                </button>
                <button type="button" className="btn-secondary btn-small" onClick={() => changeStandards([...standards, ''])}>
                  성취기준 추가
                </button>
              </span>
            </div>
            <SubjectEntryList
              entries={standards}
              label={(n) => `성취기준 ${n}`}
              placeholder={(n) =>
                n === 1 ? '예: 자료를 수집·분석하여 타당한 결론을 도출하고 이를 근거를 들어 설명할 수 있다.' : `성취기준 ${n} 입력...`
              }
              deleteLabel="이 성취기준 삭제"
              canDelete={(text) => standards.length > 1 || text.trim() !== ''}
              onChange={changeStandards}
            />
            <p className="ui-muted records-muted">
              성취기준 원문은 참고 자료로만 쓰고, 생성 문장에는 학생의 성취수준 특성·학습활동 참여도·태도·변화로 자연스럽게 반영합니다.
            </p>

            <div className="records-field-head">
              <span>
                기본 문장 <span className="subject-required">*</span> <span className="ui-muted records-muted">(교과목별 자동 저장)</span>
              </span>
              <button type="button" className="btn-secondary btn-small" onClick={() => changeSentences([...sentences, ''])}>
                문장 추가
              </button>
            </div>
            <SubjectEntryList
              entries={sentences}
              label={(n) => `기본 문장 ${n}`}
              placeholder={(n) =>
                n === 1
                  ? '예: 수업에 적극적으로 참여하며 주어진 과제를 성실히 수행함. 모둠 활동에서 협력하는 모습이 인상적임.'
                  : `추가 문장 ${n} 입력...`
              }
              deleteLabel="이 문장 삭제"
              canDelete={() => sentences.length > 1}
              onChange={changeSentences}
            />
            {filled.length > 0 && (
              <p className="ui-muted records-muted">
                총 {filled.length}개 문장 · <span className={sentenceLength > 400 ? 'subject-over' : undefined}>{sentenceLength}자</span> ·
                교과목 변경 시 자동 저장됩니다
              </p>
            )}
          </div>
        </div>
      </section>

      <section className="ui-panel records-card ui-row subject-bar" aria-label="일괄 생성">
        {running ? (
          <>
            <div>
              <strong>AI 생성 중...</strong> <span role="status">{generation.progressText}</span>
            </div>
            <button ref={runFocus.cancel} type="button" className="btn-secondary" onClick={generation.cancelBatch}>
              생성 취소
            </button>
          </>
        ) : (
          <>
            <div>
              <strong>일괄 생성 시작</strong>
              <p className="ui-muted records-muted">
                {roster.length}명 · {subject} — <i className="fi fi-rr-shuffle" aria-hidden="true" /> 앞뒤 바꾸기 /{' '}
                <i className="fi fi-rr-magic-wand" aria-hidden="true" /> 어감 변형 교대로 각 학생마다 다른 문장 생성
              </p>
            </div>
            <button
              ref={runFocus.start}
              type="button"
              className="btn-primary"
              disabled={roster.length === 0 || filled.length === 0}
              onClick={runBatch}
            >
              생성 시작 ({roster.length}명)
            </button>
          </>
        )}
      </section>

      <div className="ui-row subject-toolbar">
        <button
          type="button"
          className={neis.on ? 'btn-primary' : 'btn-secondary'}
          aria-pressed={neis.on}
          disabled={roster.length === 0 || withText === 0}
          onClick={() => (neis.on ? neis.switchOff(true) : void neis.switchOn())}
        >
          나이스 순서 클립보드 {neis.on ? 'ON' : 'OFF'}
        </button>
        <label className="subject-load">
          <span>결과 불러오기</span>
          <select className="ui-field" value={subject} disabled={running} onChange={(e) => setSubject(e.target.value)}>
            {subjectOptions}
          </select>
          <span className="ui-muted records-muted">(변경 시 해당 과목 생성 결과가 즉시 로드됩니다)</span>
        </label>
        {neis.on && withText > 0 && cursorStudent && (
          <div className="subject-neis-panel" role="group" aria-label="나이스 순서">
            <span>
              진행 중 ({neis.cursor + 1}/{roster.length})
            </span>
            <span>
              현재: {cursorStudent.number}번 {cursorStudent.name}
            </span>
            <button type="button" className="btn-secondary" disabled={neis.cursor === 0} onClick={() => neis.setCursor(neis.cursor - 1)}>
              이전
            </button>
            <button type="button" className="btn-primary" onClick={() => void neis.copyAt(neis.cursor)}>
              복사 &amp; 다음
            </button>
          </div>
        )}
      </div>

      <SubjectResultTable
        roster={roster}
        rows={rows}
        loading={loading}
        batchRunning={running}
        neisOn={neis.on}
        cursor={neis.cursor}
        onEdit={remarks.editRow}
        onRegenerate={regenerate}
        onCopy={(s) => void copyOne(s)}
        onNeisCopy={(position) => void neis.copyAt(position)}
      />

      {roster.length > 0 && withText > 0 && (
        <div className="ui-panel records-card ui-row subject-summary">
          <span>
            <strong>{withText}명</strong> 완료 / 전체 {roster.length}명
          </span>
          <span className="ui-row records-actions">
            <button type="button" className="btn-secondary" onClick={() => void copyAll()}>
              전체 결과 복사
            </button>
            <button type="button" className="btn-secondary" onClick={resetAll}>
              초기화
            </button>
          </span>
        </div>
      )}

      {dialogOpen && (
        <SubjectStandardsDialog
          school={school}
          grade={grade}
          subject={subject}
          onClose={() => setDialogOpen(false)}
          onPick={(texts) => {
            const next = [...nonBlank(standards), ...texts];
            changeStandards(next.length > 0 ? next : ['']);
            setDialogOpen(false);
            toast.success(`${texts.length}개의 성취기준이 추가되었습니다.`);
          }}
        />
      )}
    </div>
  );
}
