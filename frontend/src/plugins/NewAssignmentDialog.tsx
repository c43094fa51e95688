import { useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { LUMET_SHORT_ADDRESS } from '../session/api';
import type { UserRecord } from '../ui/user';
import { AssessmentSheet } from './AssessmentSheet';
import { AssignmentFields } from './AssignmentFields';
import { createAndPublish, messageOf, titleFromFileName, uploadAll, type UploadedFile } from './lumetCalls';
import { PluginDialog } from './PluginDialog';
import { QuestionCard } from './QuestionCard';
import {
  assessmentLabel,
  kAssessmentTools,
  newAssessmentQuestion,
  publishedQuestions,
  type QuestionRecord,
  type QuestionType,
} from './questionRecord';
import { sheetToPageImages } from './sheetToPageImages';
import type { AssignmentScope } from './AssignmentsPage';

export interface NewAssignmentDialogProps {
  mode: AssignmentScope;
  onClose(): void;
  onDone(): void;
  user: UserRecord;
}

export function NewAssignmentDialog({ mode, onClose, onDone }: NewAssignmentDialogProps) {
  const assessment = mode === 'assessment';
  const [title, setTitle] = useState(assessment ? '새 평가' : '새 과제');
  const [description, setDescription] = useState('');
  const [files, setFiles] = useState<UploadedFile[]>([]);
  const [uploading, setUploading] = useState(false);
  const [converting, setConverting] = useState(false);
  const [pages, setPages] = useState<string[]>([]);
  const [questions, setQuestions] = useState<QuestionRecord[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [current, setCurrent] = useState(1);

  const choose = async (chosen: File[]) => {
    if (chosen.length === 0) return;
    if (title.trim() === '') setTitle(titleFromFileName(chosen[0].name));
    setUploading(true);
    let uploaded: UploadedFile[];
    try {
      uploaded = await uploadAll(chosen);
      toast.success('Wasabi 클라우드 파일 업로드 완료');
    } catch (err) {
      toast.error(messageOf(err, 'Wasabi 업로드 중 오류 발생'));
      return;
    } finally {
      setUploading(false);
    }
    if (!assessment) {
      setFiles(uploaded);
      return;
    }
    setConverting(true);
    try {
      const images = await sheetToPageImages(chosen[0]);
      setPages(images);
      setFiles(uploaded);
      setQuestions([]);
      setSelectedId(null);
      setCurrent(1);
      toast.success(`${images.length}페이지 이미지로 변환했습니다.`);
    } catch (err) {
      toast.error(messageOf(err, '파일 변환 실패'));
    } finally {
      setConverting(false);
    }
  };

  const submit = useOneShot(async () => {
    if (title.trim() === '') {
      toast.warning('제목을 입력하세요.');
      return;
    }
    if (assessment && pages.length === 0) {
      toast.warning('평가 파일을 선택하세요.');
      return;
    }
    if (!assessment && files.length === 0) {
      toast.warning('과제 파일을 선택하세요.');
      return;
    }
    if (assessment && questions.length === 0) {
      toast.warning('평가 문항을 추가하세요.');
      return;
    }
    try {
      await createAndPublish({
        title,
        description,
        activity_type: mode,
        files,
        background_images_json: assessment ? JSON.stringify(pages) : '[]',
        questions_json: assessment ? JSON.stringify(publishedQuestions(questions)) : '[]',
      });
      toast.success(`${LUMET_SHORT_ADDRESS}에 바로 배포했습니다.`);
      onClose();
      onDone();
    } catch (err) {
      toast.error(messageOf(err, '배포 중 오류가 발생했습니다.'));
    }
  });
  const publishing = submit.running;

  const select = (q: QuestionRecord | null) => {
    setSelectedId(q?.id ?? null);
    if (q) setCurrent(q.page);
  };
  const add = (type: QuestionType) => {
    const q = newAssessmentQuestion(type, current, questions, Date.now());
    setQuestions((list) => [...list, q]);
    setSelectedId(q.id);
  };
  const change = (q: QuestionRecord) => setQuestions((list) => list.map((o) => (o.id === q.id ? q : o)));
  const remove = (id: string) => {
    setQuestions((list) => list.filter((o) => o.id !== id));
    setSelectedId(null);
  };
  const selectedIdx = questions.findIndex((q) => q.id === selectedId);

  const fields = (
    <AssignmentFields
      assessment={assessment}
      title={title}
      description={description}
      files={files}
      busy={uploading ? 'Wasabi 클라우드 업로드 중...' : converting ? '이미지로 변환 중...' : ''}
      pageCount={pages.length}
      onTitle={setTitle}
      onDescription={setDescription}
      onChoose={(list) => void choose(list)}
    />
  );
  const buttons = (
    <div className="ui-dialog-actions plugin-dialog-buttons">
      <button type="button" className="btn-secondary" onClick={onClose}>
        취소
      </button>
      <button type="button" className="btn-primary" disabled={publishing || (assessment && converting)} onClick={() => void submit.run()}>
        {publishing ? '배포 중...' : '바로 배포'}
      </button>
    </div>
  );

  if (!assessment) {
    return (
      <PluginDialog title="새 과제 만들기" onClose={onClose} className="assignment-dialog">
        <p className="ui-page-lead plugin-page-lead">과제 설명과 파일을 함께 제시합니다.</p>
        {fields}
        {buttons}
      </PluginDialog>
    );
  }

  return (
    <PluginDialog title="새 평가 배포" onClose={onClose} className="assessment-dialog">
      <p className="ui-page-lead plugin-page-lead">파일을 이미지로 변환하고 자동채점 문항을 구성합니다.</p>
      <div className="assessment-columns">
        <div className="assessment-fields">{fields}</div>
        <AssessmentSheet
          pages={pages}
          current={current}
          questions={questions}
          selectedId={selectedId}
          onPage={(p) => setCurrent(Math.min(Math.max(1, p), Math.max(1, pages.length)))}
          onSelect={setSelectedId}
          onMove={(id, x, y) => setQuestions((list) => list.map((o) => (o.id === id ? { ...o, x, y } : o)))}
        />
        <aside className="ui-stack assessment-tools">
          <h3>문항 도구</h3>
          <p className="ui-page-lead plugin-page-lead">현재 페이지에 추가됩니다</p>
          <div className="ui-row assessment-tool-buttons">
            {kAssessmentTools.map(({ type, tool }) => (
              <button key={type} type="button" className="btn-secondary btn-small" disabled={pages.length === 0} onClick={() => add(type)}>
                {tool}
              </button>
            ))}
          </div>
          {selectedIdx >= 0 ? (
            <QuestionCard q={questions[selectedIdx]} idx={selectedIdx} onChange={change} onDelete={() => remove(questions[selectedIdx].id)} />
          ) : (
            <p className="empty-state plugin-empty">문항을 추가하거나 문서 위 문항을 선택하세요.</p>
          )}
          <h3>문항 목록</h3>
          <ol className="ui-stack ui-plain-list assessment-question-list">
            {questions.map((q, i) => (
              <li key={q.id}>
                <button type="button" aria-pressed={q.id === selectedId} onClick={() => select(q)}>
                  {i + 1}. {assessmentLabel(q.type)} · {q.page}p · {q.points}점
                </button>
              </li>
            ))}
          </ol>
        </aside>
      </div>
      {buttons}
    </PluginDialog>
  );
}
