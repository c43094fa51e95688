import { useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { useDialogKeys } from '../ui/useDialogKeys';
import { saveTodoItem } from './calls';

const kTitleRequired = '제목을 입력하세요';
const kAdded = '할 일이 추가되었습니다.';
const kAddFailed = '추가에 실패했습니다.';

export interface TodoAddDialogProps {
  // Called after the item was stored; the page closes the dialog and reloads.
  onAdded(): void;
  onCancel(): void;
}

// Mounted while open, so each opening starts with an empty title and the scope "personal".
export function TodoAddDialog({ onAdded, onCancel }: TodoAddDialogProps) {
  const [title, setTitle] = useState('');
  const [scope, setScope] = useState('personal');
  const [saving, setSaving] = useState(false);
  const card = useRef<HTMLFormElement>(null);
  useDialogKeys(card, onCancel);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    if (title.trim() === '') {
      toast.warning(kTitleRequired);
      return;
    }
    setSaving(true);
    try {
      // Stored as typed: a leading blank is the teacher's own.
      await saveTodoItem(title, '', scope, 0);
    } catch (err) {
      console.error('할 일 추가 실패', err);
      toast.error(kAddFailed);
      setSaving(false);
      return;
    }
    toast.success(kAdded);
    onAdded();
  };

  return (
    <div className="dialog-backdrop">
      <form
        ref={card}
        className="dialog-card ui-stack todo-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="todo-add-title"
        onSubmit={submit}
      >
        <h2 id="todo-add-title">새 할 일 추가</h2>
        <label className="todo-field">
          <span>제목</span>
          <input
            className="form-input"
            placeholder="할 일 제목을 입력하세요"
            autoFocus
            value={title}
            onChange={(e) => setTitle(e.target.value)}
          />
        </label>
        <label className="todo-field">
          <span>업무 범위</span>
          <select className="form-input" value={scope} onChange={(e) => setScope(e.target.value)}>
            <option value="personal">개인 업무</option>
            <option value="school">학교 공용 업무 (School Scope)</option>
          </select>
        </label>
        <div className="dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={saving}>
            추가
          </button>
        </div>
      </form>
    </div>
  );
}
