// Counselling and observation notes, and life records for the behaviour remark: one page in two
// modes over one store, with the AI sentence, attachments and, for life records, the NEIS copy panel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { wholeNumber, type UserRecord } from '../ui/user';
import { getLocalStudents } from '../ui/students';
import { useFocusNext } from '../ui/focusReturn';
import { AttachmentList } from './AttachmentList';
import { joinContent, splitContent } from './attachments';
import {
  areaColor,
  areaInMode,
  kModeAreas,
  kModeIcons,
  kModeTitles,
  storedType,
  type CounselingMode,
} from './counselingModes';
import { NeisCopyPanel } from './NeisCopyPanel';
import { asNotes, type RosterStudent } from './neisCopy';
import { NoteForm, type NoteDraft } from './NoteForm';
import { cardDay, editDay, storedDate, todayLocal } from './noteDates';
import './records.css';
import './counseling.css';
import { deleteCounselingRecord, getCounselingRecords, saveCounselingRecord, updateCounselingRecord } from './calls';

export interface CounselingPageProps {
  user: UserRecord;
  mode?: CounselingMode;
  clipboardMode: boolean;
  onToggleClipboard(): void;
}

interface PageNote {
  id: string;
  studentId: string;
  date: string;
  area: string;
  content: string;
  createdAt: string;
}

// Each opening of the form gets a key of its own, so a late AI sentence or upload reaches only the
// form it was asked from, never one opened since for another student or note.
let openings = 0;
const formKeyOf = (studentId: string | undefined, noteId: string | null) => `${studentId ?? ''}|${noteId ?? 'new'}|${++openings}`;

function emptyDraft(mode: CounselingMode, studentId?: string): NoteDraft {
  return { formKey: formKeyOf(studentId, null), editingId: null, day: todayLocal(), area: kModeAreas[mode][0], text: '', attachments: [] };
}

const kAiWarning =
  'AI 생성 콘텐츠는 오류가 있을 수 있으니 사용 전 반드시 확인하시기 바랍니다. (AI-generated content may have errors. Please verify before use.)';

export function CounselingPage({ user, mode = 'counseling', clipboardMode, onToggleClipboard }: CounselingPageProps) {
  const title = kModeTitles[mode];
  const grade = wholeNumber(user.grade);
  const classNum = wholeNumber(user.classNum);
  const [students, setStudents] = useState<RosterStudent[]>([]);
  const [loadingStudents, setLoadingStudents] = useState(false);
  const [selected, setSelected] = useState<RosterStudent | null>(null);
  const [notes, setNotes] = useState<PageNote[]>([]);
  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<NoteDraft>(() => emptyDraft(mode));
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    if (!grade || !classNum) {
      setStudents([]);
      return;
    }
    setLoadingStudents(true);
    getLocalStudents(grade, classNum)
      .then((list) => {
        if (live) setStudents(list);
      })
      .catch((err) => console.error('학생 목록을 불러오지 못했습니다', err))
      .finally(() => {
        if (live) setLoadingStudents(false);
      });
    return () => {
      live = false;
    };
  }, [grade, classNum]);

  const loadNotes = useCallback(
    async (student: RosterStudent | null) => {
      if (!student) {
        setNotes([]);
        return;
      }
      try {
        const list = asNotes(await getCounselingRecords(student.id));
        const shown: PageNote[] = [];
        for (const n of list) {
          const area = areaInMode(mode, n.type ?? '');
          if (area === undefined) continue;
          shown.push({
            id: n.id,
            studentId: n.student_id,
            date: n.date,
            area,
            content: n.content,
            createdAt: n.created_at,
          });
        }
        setNotes(shown);
      } catch (err) {
        console.error('기록을 불러오지 못했습니다', err);
        setNotes([]);
      }
    },
    [mode],
  );

  useEffect(() => {
    void loadNotes(selected);
  }, [selected, loadNotes]);

  const closeForm = useCallback(() => {
    setFormOpen(false);
    setDraft(emptyDraft(mode));
  }, [mode]);

  // A note being written belongs to the student and the mode it was started for: another student
  // or the other mode closes the form, so a save never lands under the wrong student or kind.
  useEffect(() => {
    closeForm();
  }, [selected?.id, closeForm]);

  // Saving or leaving the form gives the focus back to what opened it (the add button or the note's
  // "수정"), so the keyboard goes on from there rather than from the window's start.
  const formOpener = useRef<HTMLElement | null>(null);
  const focusNext = useFocusNext();
  const finishForm = () => {
    closeForm();
    focusNext(formOpener);
  };

  const toggleNewForm = () => {
    if (formOpen && !draft.editingId) {
      closeForm();
      return;
    }
    formOpener.current = document.activeElement as HTMLElement | null;
    setDraft(emptyDraft(mode, selected?.id));
    setFormOpen(true);
  };

  const editNote = (note: PageNote) => {
    formOpener.current = document.activeElement as HTMLElement | null;
    const { text, attachments } = splitContent(note.content);
    setDraft({ formKey: formKeyOf(note.studentId, note.id), editingId: note.id, day: editDay(note.date, note.createdAt), area: note.area, text, attachments });
    setFormOpen(true);
  };

  const save = async () => {
    if (!selected) return;
    if (draft.text.trim() === '') {
      toast.error(`${title} 내용을 입력해주세요.`);
      return;
    }
    setSaving(true);
    const type = storedType(mode, draft.area);
    const content = joinContent(draft.text, draft.attachments);
    const date = storedDate(draft.day);
    try {
      if (draft.editingId) {
        await updateCounselingRecord(draft.editingId, date, type, content);
        toast.success(`${title}이(가) 수정되었습니다.`);
      } else {
        await saveCounselingRecord(selected.id, date, type, content);
        toast.success(`${title}이(가) 저장되었습니다.`);
      }
      finishForm();
      await loadNotes(selected);
    } catch (err) {
      console.error('저장 실패', err);
      toast.error('저장에 실패했습니다.');
    } finally {
      setSaving(false);
    }
  };

  const remove = async (note: PageNote) => {
    if (!window.confirm(`이 ${title}을(를) 삭제하시겠습니까?`)) return;
    try {
      await deleteCounselingRecord(note.id);
      toast.success('삭제되었습니다.');
      await loadNotes(selected);
    } catch {
      toast.error('삭제에 실패했습니다.');
    }
  };

  return (
    <div className="records-page counsel-page">
      <div className="ui-notice counsel-warning" role="note">
        <span aria-hidden="true">⚠️</span> {kAiWarning}
      </div>
      <div className="counsel-columns">
        <aside className="ui-panel counsel-students">
          <h3 className="ui-heading">
            <i className={kModeIcons[mode]} aria-hidden="true" /> {`${title} 학생목록`}
          </h3>
          {loadingStudents ? (
            <p className="ui-muted counsel-muted">불러오는 중...</p>
          ) : students.length === 0 ? (
            <p className="ui-muted counsel-muted">학생이 없습니다.</p>
          ) : (
            <ul className="ui-stack ui-plain-list">
              {students.map((s) => (
                <li key={s.id}>
                  <button
                    type="button"
                    className={`records-student counsel-student${selected?.id === s.id ? ' active' : ''}`}
                    aria-pressed={selected?.id === s.id}
                    onClick={() => setSelected(s)}
                  >
                    <span className="counsel-student-number">{s.number}</span>
                    <span>{s.name}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </aside>

        <section className="records-main counsel-main">
          {!selected ? (
            <p className="ui-dashed counsel-placeholder">{`왼쪽에서 학생을 선택하면 학생별 ${title}을 확인하고 추가할 수 있습니다.`}</p>
          ) : (
            <>
              <header className="ui-page-head counsel-main-head">
                <div>
                  <h3>{`${selected.name} 학생 ${title}`}</h3>
                  <p className="ui-muted counsel-muted">{`${selected.grade ?? grade}학년 ${selected.class_num ?? classNum}반 ${selected.number ?? ''}번`}</p>
                </div>
                <button type="button" className="btn-primary" onClick={toggleNewForm}>
                  <i className="fi fi-rr-plus" aria-hidden="true" />
                  {`새 ${title} 추가`}
                </button>
              </header>

              {formOpen && (
                <NoteForm
                  key={draft.formKey}
                  mode={mode}
                  title={title}
                  draft={draft}
                  onChange={setDraft}
                  saving={saving}
                  onSave={() => void save()}
                  onCancel={finishForm}
                />
              )}

              {notes.length === 0 ? (
                <p className="ui-muted counsel-muted counsel-empty">{`아직 누적된 ${title}이 없습니다.`}</p>
              ) : (
                <ul className="ui-stack ui-plain-list counsel-notes">
                  {notes.map((note) => {
                    const { text, attachments } = splitContent(note.content);
                    const color = areaColor(note.area);
                    return (
                      <li key={note.id} className="ui-panel counsel-note">
                        <div className="ui-row counsel-note-head">
                          <span className="counsel-area" style={{ color, background: `${color}18` }}>
                            {note.area}
                          </span>
                          <span className="counsel-note-date">{cardDay(note.date, note.createdAt)}</span>
                          <span className="counsel-note-actions">
                            <button type="button" onClick={() => editNote(note)}>
                              <i className="fi fi-rr-edit" aria-hidden="true" />
                              {' 수정'}
                            </button>
                            <button type="button" className="danger" onClick={() => void remove(note)}>
                              <i className="fi fi-rr-trash" aria-hidden="true" />
                              {' 삭제'}
                            </button>
                          </span>
                        </div>
                        <p className="counsel-note-text">{text}</p>
                        <AttachmentList attachments={attachments} />
                      </li>
                    );
                  })}
                </ul>
              )}
            </>
          )}
        </section>
      </div>
      {clipboardMode && mode === 'liferecord' && (
        <NeisCopyPanel students={students} onToggleClipboard={onToggleClipboard} />
      )}
    </div>
  );
}

export default CounselingPage;
