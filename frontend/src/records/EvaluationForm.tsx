// The form of a new evaluation, with the AI turning keywords into the remark.
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { kDefaultSubject } from './curriculumSubjects';
import { keywordText, remarkPrompt, separateRemark, splitSeparateAnswer, type WritingMode } from './evaluations';
import { generateOnLocalModel } from './localAI';
import { errorText } from '../ui/errorText';
import type { RosterStudent } from '../ui/students';
import { saveCurriculumEvaluation } from './calls';

const kTaskType = 'student_evaluation';

export interface EvaluationFormProps {
  student: RosterStudent;
  subjects: readonly string[];
  mode: WritingMode;
  onModeChange(mode: WritingMode): void;
  onSaved(): void;
  onCancel(): void;
}

export function EvaluationForm({ student, subjects, mode, onModeChange, onSaved, onCancel }: EvaluationFormProps) {
  const id = useId();
  const [subject, setSubject] = useState(kDefaultSubject);
  const [score, setScore] = useState('');
  const [level, setLevel] = useState('');
  const [title, setTitle] = useState('');
  const [memo, setMemo] = useState('');
  const [achievement, setAchievement] = useState('');
  const [note, setNote] = useState('');
  const [generating, setGenerating] = useState(false);
  const [saving, setSaving] = useState(false);

  const generate = async () => {
    const keywords = keywordText(mode, memo, achievement, note);
    if (keywords === null) {
      toast.warning('먼저 단어나 짧은 키워드를 입력해주세요.');
      return;
    }
    setGenerating(true);
    try {
      const text = await generateOnLocalModel(kTaskType, remarkPrompt(mode, subject, title, keywords));
      if (text === null || text.trim() === '') return;
      if (mode === 'blend') {
        setMemo(text.trim());
      } else {
        const parts = splitSeparateAnswer(text);
        setAchievement(parts.achievement);
        setNote(parts.note);
      }
      toast.success('단어가 문장으로 변환되었습니다.');
    } catch (err) {
      toast.error('AI 문장 생성 오류: ' + errorText(err, ''));
    } finally {
      setGenerating(false);
    }
  };

  const save = async () => {
    if (!title.trim() || score === '') {
      toast.error('평가명과 점수를 입력해주세요.');
      return;
    }
    const remark = mode === 'separate' ? separateRemark(achievement, note) : memo.trim();
    setSaving(true);
    try {
      await saveCurriculumEvaluation(student.id, subject, title.trim(), level, Number(score), remark);
      toast.success('수행평가 기록이 저장되었습니다.');
      onSaved();
    } catch (err) {
      console.error('[curriculum] SaveCurriculumEvaluation failed:', err);
      toast.error('저장에 실패했습니다.');
    } finally {
      setSaving(false);
    }
  };

  const aiDisabled = generating || (mode === 'blend' ? memo.trim() === '' : achievement.trim() === '' && note.trim() === '');
  const aiButton = (
    <button type="button" className="records-ai-button" disabled={aiDisabled} onClick={() => void generate()}>
      {generating ? '생성 중...' : '문장 자동 생성'}
    </button>
  );

  return (
    <section className="records-form" aria-label="새 수행평가 기록">
      <h3>새 수행평가 기록</h3>
      <div className="records-form-row">
        <label className="records-field">
          교과목
          <select value={subject} onChange={(e) => setSubject(e.target.value)}>
            {subjects.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        <label className="records-field">
          점수 (100점 만점)
          <input type="number" placeholder="점수" value={score} onChange={(e) => setScore(e.target.value)} />
        </label>
        <label className="records-field">
          성취도 (상/중/하)
          <select value={level} onChange={(e) => setLevel(e.target.value)}>
            <option value="">선택안함</option>
            <option value="상">상</option>
            <option value="중">중</option>
            <option value="하">하</option>
          </select>
        </label>
      </div>
      <label className="records-field">
        평가명 *
        <input placeholder="예: 1단원 수행평가, 서술형 평가..." value={title} onChange={(e) => setTitle(e.target.value)} />
      </label>
      <fieldset className="records-modes">
        <legend>기록 방식 선택</legend>
        <label>
          <input type="radio" name={`${id}-mode`} checked={mode === 'blend'} onChange={() => onModeChange('blend')} />
          자연스러운 줄글로 혼합 작성
        </label>
        <label>
          <input type="radio" name={`${id}-mode`} checked={mode === 'separate'} onChange={() => onModeChange('separate')} />
          성취수준과 특기사항 분리 작성 (별도 입력)
        </label>
      </fieldset>
      {mode === 'blend' ? (
        <div className="records-field">
          <div className="records-field-head">
            <label htmlFor={`${id}-memo`}>메모 (성취수준 및 특이사항 통합 기재)</label>
            {aiButton}
          </div>
          <textarea
            id={`${id}-memo`}
            placeholder="단어나 키워드를 입력하고 '문장 자동 생성' 버튼을 누르면 인공지능이 자연스러운 평어 문장으로 바꿔줍니다."
            value={memo}
            onChange={(e) => setMemo(e.target.value)}
          />
        </div>
      ) : (
        <>
          <label className="records-field">
            성취수준 및 이수 상황 (과목별 성취기준 이수 상황 명)
            <textarea
              placeholder="성취수준 관련 키워드나 단어들을 입력해주세요."
              value={achievement}
              onChange={(e) => setAchievement(e.target.value)}
            />
          </label>
          <div className="records-field">
            <div className="records-field-head">
              <label htmlFor={`${id}-note`}>특이사항 및 피드백</label>
              {aiButton}
            </div>
            <textarea
              id={`${id}-note`}
              placeholder="특이사항 관련 키워드나 단어들을 입력해주세요."
              value={note}
              onChange={(e) => setNote(e.target.value)}
            />
          </div>
        </>
      )}
      <div className="records-form-buttons">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          취소
        </button>
        <button type="button" className="btn-primary" disabled={saving} onClick={() => void save()}>
          {saving ? '저장 중...' : '저장'}
        </button>
      </div>
    </section>
  );
}
