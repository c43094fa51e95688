import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { lumetFetch } from '../session/api';
import type { UserRecord } from '../ui/user';
import type { AssignmentScope } from './AssignmentsPage';
import { gradingFor } from './assignmentGrading';
import { gradeAllEssays } from './grading';
import { idPath, jsonBody, kNoCharacter, messageOf, postReward, readJson } from './lumetCalls';
import { PluginDialog } from './PluginDialog';
import { readQuestions } from './questionRecord';
import { buildReportHtml, openReport } from './report';
import { SubmissionCard } from './SubmissionCard';
import { readObject, storedFeedback, type ResultsRecord, type Submission } from './submissions';

export interface ResultsConsoleProps {
  assignmentId: string | number;
  onClose(): void;
  user: UserRecord;
  scope: AssignmentScope;
}

export function ResultsConsole({ assignmentId, onClose, user, scope }: ResultsConsoleProps) {
  const [results, setResults] = useState<ResultsRecord | null>(null);
  const [feedback, setFeedback] = useState<Record<string, string>>({});
  const [points, setPoints] = useState<Record<string, string>>({});
  const path = `/api/derezor/assignments/${idPath(assignmentId)}/results`;

  const teacher = String(user.id ?? user.name ?? '');
  const shared = useMemo(() => gradingFor(teacher, path, (grades) => lumetFetch(path, jsonBody('POST', { grades }))), [teacher, path]);
  const book = shared.book;
  const grading = useSyncExternalStore(shared.subscribe, shared.isRunning);

  const load = useCallback(async () => {
    const took = book.beginRead();
    try {
      const response = await lumetFetch(path);
      if (!response.ok) {
        toast.error('결과를 불러오지 못했습니다.');
        return;
      }
      const record: ResultsRecord = (await readJson(response)) ?? {};
      took(record.submissions ?? []);
      setResults(record);
      // A field the teacher already typed in keeps its text across reads.
      setFeedback((now) => {
        const next = { ...now };
        for (const s of record.submissions ?? []) next[String(s.id)] ??= storedFeedback(s);
        return next;
      });
    } catch (err) {
      console.error('Failed to read the results:', err);
    }
  }, [path, book]);

  useEffect(() => {
    void load();
  }, [load]);

  // A run that ends, started here or in a console closed since, shows its grades here.
  const wasGrading = useRef(grading);
  useEffect(() => {
    if (wasGrading.current && !grading) void load();
    wasGrading.current = grading;
  }, [grading, load]);

  const submissions = results?.submissions ?? [];
  const questions = readQuestions(readObject(results?.assignment?.payload_json).questions_json);
  const title = results?.assignment?.title;

  // Each card saves on its own, once per press.
  const save = useOneShot(async (s: Submission) => {
    const key = String(s.id);
    try {
      const text = feedback[key] ?? '';
      const saved = await book.send((known) => ({ [key]: { ...known(key), feedback: text } }));
      if (!saved.ok) throw new Error('피드백 저장 실패');
      const reward = Number.parseInt(points[key] ?? '', 10) || 0;
      if (reward > 0) {
        const refused = await postReward({
          student_id: s.student_id,
          student_name: s.student_name,
          grade: s.grade,
          class_num: s.class_num,
          number: s.number,
          delta: reward,
          reason: `과제 제출 보상: ${title || '과제'}`,
        });
        if (refused === null) toast.success(`${reward} 포인트 보상이 지급되었습니다.`);
        else if (refused === kNoCharacter) toast.warning('학생이 아직 캐릭터를 생성하지 않아 포인트 지급이 지연되었습니다. 피드백은 성공적으로 저장되었습니다.');
        else throw new Error(`보상 포인트 지급 실패: ${refused || '알 수 없는 오류'}`);
        setPoints((now) => ({ ...now, [key]: '0' }));
      }
      toast.success('피드백이 성공적으로 저장되었습니다.');
      void load();
    } catch (err) {
      toast.error(messageOf(err, '저장 중 오류가 발생했습니다.'));
    }
  }, (s) => String(s.id));

  // One run per assignment; it outlives this console and ends in whichever is open.
  const gradeEssays = () =>
    shared.start(async () => {
      try {
        const essays = await gradeAllEssays(submissions, questions);
        // Laid over what is stored when the post goes: feedback saved meanwhile, here or in a
        // console opened since, stays.
        const response = await book.send((known) =>
          Object.fromEntries(Object.entries(essays).map(([key, grades]) => [key, { ...known(key), ...grades }])),
        );
        if (!response.ok) throw new Error('refused');
        toast.success('주관식 채점 결과를 저장했습니다.');
      } catch {
        toast.error('주관식 채점에 실패했습니다.');
      }
    });

  const printReport = () => {
    if (!results) return;
    const html = buildReportHtml({ scope, user, results, questions, feedback, today: new Date() });
    if (!openReport(html)) {
      toast.error('팝업 차단이 활성화되어 있습니다. 팝업을 허용해주세요.');
      return;
    }
    toast.success('결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.');
  };

  return (
    <PluginDialog
      title={scope === 'assessment' ? '평가 제출 결과 & 피드백 콘솔' : '과제 제출 결과 & 피드백 콘솔'}
      onClose={onClose}
      className="results-console"
    >
      <div className="ui-row results-actions">
        <button type="button" className="btn-secondary" disabled={!results || grading} onClick={gradeEssays}>
          {grading ? '로컬 AI 채점 중...' : '주관식 로컬 AI 채점'}
        </button>
        <button type="button" className="btn-primary" disabled={!results} onClick={printReport}>
          결과 PDF 출력/인쇄
        </button>
      </div>
      {submissions.length === 0 ? (
        <p className="empty-state plugin-empty">제출 결과가 없습니다.</p>
      ) : (
        <ul className="ui-stack ui-plain-list results-list">
          {submissions.map((s) => (
            <SubmissionCard
              key={String(s.id)}
              submission={s}
              feedback={feedback[String(s.id)] ?? ''}
              points={points[String(s.id)] ?? '0'}
              saving={save.runningFor(s)}
              onFeedback={(text) => setFeedback((now) => ({ ...now, [String(s.id)]: text }))}
              onPoints={(text) => setPoints((now) => ({ ...now, [String(s.id)]: text }))}
              onSave={() => void save.run(s)}
            />
          ))}
        </ul>
      )}
    </PluginDialog>
  );
}
