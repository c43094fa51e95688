import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { TodoAddDialog } from './TodoAddDialog';
import { TodoDetailDialog } from './TodoDetailDialog';
import {
  checklistProgress,
  keepListed,
  parseChecklist,
  serializeChecklist,
  todosFrom,
  toggleChecklistItem,
  type ChecklistItem,
  type TodoItem,
} from './todoChecklist';
import './records.css';
import './todo.css';
import { deleteTodoItems, getTodos, toggleTodoItem, updateTodoChecklist } from './calls';

const kNothingSelected = '삭제할 항목을 선택하세요';
const kNoCompleted = '완료된 항목이 없습니다.';
const kCompletedReadFailed = '완료 항목을 불러오지 못했습니다.';
const kDeleteFailed = '삭제에 실패했습니다.';
const kChecklistFailed = '체크리스트 상태 변경에 실패했습니다.';
const kDeleted = (count: number) => `${count}개 항목을 삭제했습니다.`;
const kAskDeleteSelected = (count: number) => `선택한 ${count}개 항목을 삭제할까요?`;
const kAskDeleteCompleted = (count: number) => `완료된 ${count}개 항목을 모두 삭제할까요?`;

interface Detail {
  item: TodoItem;
  checklist: ChecklistItem[];
}

function TodoCard(props: {
  item: TodoItem;
  selected: boolean;
  onToggle(): void;
  onSelect(on: boolean): void;
  onOpen(): void;
}) {
  const { item, selected } = props;
  const progress = checklistProgress(parseChecklist(item.checklist));
  const classes = ['ui-card todo-card', selected ? 'selected' : '', item.is_completed ? 'completed' : ''].filter(Boolean).join(' ');
  return (
    <li className={classes}>
      <input
        type="checkbox"
        className="todo-complete"
        title="완료 표시"
        aria-label="완료 표시"
        checked={item.is_completed}
        onChange={props.onToggle}
      />
      <div className="todo-card-body">
        <div className="ui-row todo-card-line">
          <button type="button" className="todo-card-title" onClick={props.onOpen}>
            {item.title}
          </button>
          {item.scope === 'school' && <span className="ui-badge todo-badge school">학교업무</span>}
          {progress.total > 0 && (
            <span className="ui-badge is-success todo-badge progress">
              진행도: {progress.percent}% ({progress.done}/{progress.total})
            </span>
          )}
        </div>
        {item.description !== '' && (
          <button type="button" className="todo-card-description" tabIndex={-1} onClick={props.onOpen}>
            {item.description}
          </button>
        )}
      </div>
      <label className="todo-select" title="삭제 선택">
        <input type="checkbox" checked={selected} onChange={(e) => props.onSelect(e.target.checked)} />
        선택
      </label>
    </li>
  );
}

export function TodoPage() {
  const [items, setItems] = useState<TodoItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [scopeFilter, setScopeFilter] = useState('all');
  const [statusFilter, setStatusFilter] = useState('active');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [deleting, setDeleting] = useState(false);
  const [adding, setAdding] = useState(false);
  const [detail, setDetail] = useState<Detail | null>(null);

  // Only the newest read may fill the list: an older answer that arrives late is dropped.
  const loadSeq = useRef(0);
  const load = useCallback(async () => {
    const seq = ++loadSeq.current;
    setLoading(true);
    try {
      const listed = todosFrom(await getTodos(scopeFilter, statusFilter));
      if (seq !== loadSeq.current) return;
      setItems(listed);
      setSelected((s) => keepListed(s, listed));
    } catch (err) {
      console.error('할 일 목록을 불러오지 못했습니다', err);
    } finally {
      if (seq === loadSeq.current) setLoading(false);
    }
  }, [scopeFilter, statusFilter]);

  useEffect(() => {
    void load();
  }, [load]);

  const toggle = async (id: string) => {
    try {
      await toggleTodoItem(id);
    } catch (err) {
      console.error('완료 표시 변경 실패', err);
      return;
    }
    void load();
  };

  const select = (id: string, on: boolean) =>
    setSelected((s) => {
      const next = new Set(s);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const deleteIds = async (ids: string[]) => {
    setDeleting(true);
    try {
      await deleteTodoItems(ids);
      toast.success(kDeleted(ids.length));
      setSelected(new Set());
      void load();
    } catch (err) {
      console.error('할 일 삭제 실패', err);
      toast.error(kDeleteFailed);
    } finally {
      setDeleting(false);
    }
  };

  const deleteSelected = () => {
    if (selected.size === 0) {
      toast.warning(kNothingSelected);
      return;
    }
    if (!window.confirm(kAskDeleteSelected(selected.size))) return;
    void deleteIds([...selected]);
  };

  // Every completed item, whatever the filters show.
  const deleteCompleted = async () => {
    if (deleting) return;
    let completed: TodoItem[];
    try {
      completed = todosFrom(await getTodos('all', 'completed'));
    } catch (err) {
      console.error('완료 항목 조회 실패', err);
      toast.error(kCompletedReadFailed);
      return;
    }
    if (completed.length === 0) {
      toast.info(kNoCompleted);
      return;
    }
    if (!window.confirm(kAskDeleteCompleted(completed.length))) return;
    void deleteIds(completed.map((i) => i.id));
  };

  // The dialog's latest checklist, so two ticks in one frame both count.
  const detailRef = useRef<Detail | null>(null);
  const showDetail = (next: Detail | null) => {
    detailRef.current = next;
    setDetail(next);
  };

  // Checklist writes go one after another, so a quick second tick can never be overtaken by
  // the first and leave the older list stored.
  const checklistWrites = useRef<Promise<void>>(Promise.resolve());
  const tick = (index: number) => {
    const current = detailRef.current;
    if (!current) return;
    const id = current.item.id;
    const checklist = toggleChecklistItem(current.checklist, index);
    const text = serializeChecklist(checklist);
    showDetail({ item: current.item, checklist });
    checklistWrites.current = checklistWrites.current.then(async () => {
      try {
        await updateTodoChecklist(id, text);
      } catch (err) {
        console.error('체크리스트 저장 실패', err);
        toast.error(kChecklistFailed);
        return;
      }
      setItems((list) => list.map((i) => (i.id === id ? { ...i, checklist: text } : i)));
      const shown = detailRef.current;
      if (shown && shown.item.id === id) showDetail({ ...shown, item: { ...shown.item, checklist: text } });
    });
  };

  // A reload keeps the cards on screen (and the focus in them) and shows its spinner in the bulk
  // bar; only a list with nothing to show yet gives way to the spinner.
  const allSelected = items.length > 0 && items.every((i) => selected.has(i.id));

  return (
    <div className="todo-page">
      <header className="ui-page-head todo-head">
        <h2 className="ui-heading">
          <i className="fi fi-rr-checkbox" aria-hidden="true" /> 투두리스트
        </h2>
        <button type="button" className="btn-primary" onClick={() => setAdding(true)}>
          + 새 할 일 추가
        </button>
      </header>

      <div className="ui-row todo-filters">
        <select className="form-input" aria-label="업무 범위 보기" value={scopeFilter} onChange={(e) => setScopeFilter(e.target.value)}>
          <option value="all">모든 업무</option>
          <option value="personal">내 개인업무</option>
          <option value="school">학교 공용업무</option>
        </select>
        <select className="form-input" aria-label="진행 상태 보기" value={statusFilter} onChange={(e) => setStatusFilter(e.target.value)}>
          <option value="active">진행 중</option>
          <option value="completed">완료됨</option>
          <option value="all">전체 상태</option>
        </select>
      </div>

      {items.length > 0 && (
        <div className="ui-card ui-row todo-bulk">
          <label className="todo-select-all">
            <input
              type="checkbox"
              checked={allSelected}
              onChange={(e) => setSelected(e.target.checked ? new Set(items.map((i) => i.id)) : new Set())}
            />
            전체 선택
          </label>
          {selected.size > 0 && <span className="todo-selected-count">{selected.size}개 선택됨</span>}
          <span className="todo-bulk-spacer" />
          {loading && (
            <span className="todo-reloading" role="status">
              <span className="spinner dark todo-spinner" aria-hidden="true" /> 로딩 중...
            </span>
          )}
          <button type="button" className="btn-secondary btn-small is-danger todo-danger" disabled={deleting || selected.size === 0} onClick={deleteSelected}>
            선택 삭제
          </button>
          <button type="button" className="btn-secondary btn-small" disabled={deleting} onClick={() => void deleteCompleted()}>
            완료 항목 전체 삭제
          </button>
        </div>
      )}

      {loading && items.length === 0 ? (
        <div className="todo-loading" role="status">
          <span className="spinner dark todo-spinner" aria-hidden="true" /> 로딩 중...
        </div>
      ) : items.length === 0 ? (
        <p className="empty-state todo-empty">등록된 할 일이 없습니다.</p>
      ) : (
        <ul className="ui-stack ui-plain-list todo-list">
          {items.map((item) => (
            <TodoCard
              key={item.id}
              item={item}
              selected={selected.has(item.id)}
              onToggle={() => void toggle(item.id)}
              onSelect={(on) => select(item.id, on)}
              onOpen={() => showDetail({ item, checklist: parseChecklist(item.checklist) })}
            />
          ))}
        </ul>
      )}

      {adding && (
        <TodoAddDialog
          onCancel={() => setAdding(false)}
          onAdded={() => {
            setAdding(false);
            void load();
          }}
        />
      )}
      {detail && (
        <TodoDetailDialog item={detail.item} checklist={detail.checklist} onTick={tick} onClose={() => showDetail(null)} />
      )}
    </div>
  );
}

export default TodoPage;
