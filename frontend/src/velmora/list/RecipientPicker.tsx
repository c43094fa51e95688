import { useState } from 'react';
import { Dialog } from '../../ui/Dialog';
import type { VelmoraUser } from '../editor/editorTypes';
import type { Recurrence } from '../send/recurrence';
import { GroupCheckbox } from './GroupCheckbox';
import { candidates, departmentGroups, tickState, toggleGroup, toggleUser } from './recipientTree';

export interface RecipientPickerProps {
  users: VelmoraUser[];
  selectedUsers: (string | number)[];
  setSelectedUsers(ids: (string | number)[]): void;
  recurrenceType: Recurrence;
  setRecurrenceType(type: Recurrence): void;
  isSending: boolean;
  onClose(): void;
  onSend(): void;
}

const kRecurrences: Array<[Recurrence, string]> = [
  ['once', '1회성 발송'],
  ['daily', '매일 발송'],
  ['weekly', '매주 월요일'],
];

export function RecipientPicker(props: RecipientPickerProps) {
  const { users, selectedUsers, setSelectedUsers, isSending } = props;
  const [open, setOpen] = useState<Set<string>>(new Set());
  const everyone = candidates(users);
  const groups = departmentGroups(users);
  const chosen = new Set(selectedUsers.map(String));
  const flip = (key: string) =>
    setOpen((o) => {
      const next = new Set(o);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <Dialog
      title={
        <>
          수신자 선택 <span className="vm-count">{selectedUsers.length}명 선택됨</span>
        </>
      }
      onClose={props.onClose}
      className="vm-dialog vm-picker"
      closeMark={null}
    >
      <div className="vm-tree" role="tree" aria-label="수신자">
        {users.length === 0 ? (
          <p className="vm-empty ui-muted">사용자 목록이 없습니다.</p>
        ) : (
          everyone.length > 0 && (
            <div role="treeitem" aria-expanded={open.has('교사')} aria-selected={false}>
              <div className="vm-tree-row vm-tree-group" onClick={() => flip('교사')}>
                <GroupCheckbox state={tickState(everyone, selectedUsers)} label="교사 전체" onToggle={() => setSelectedUsers(toggleGroup(everyone, selectedUsers))} />
                <button type="button" className="vm-tree-open" aria-label={`교사 ${open.has('교사') ? '접기' : '펼치기'}`} onClick={(e) => { e.stopPropagation(); flip('교사'); }}>
                  {open.has('교사') ? '▾' : '▸'}
                </button>
                <span className="vm-tree-name">교사</span>
                <span className="vm-tree-count">{everyone.length}명</span>
              </div>
              {open.has('교사') &&
                groups.map((group) => (
                  <div key={group.name} role="group" className="vm-tree-nest">
                    <div className="vm-tree-row vm-tree-group" onClick={() => flip(`d:${group.name}`)}>
                      <GroupCheckbox state={tickState(group.users, selectedUsers)} label={`${group.name} 전체`} onToggle={() => setSelectedUsers(toggleGroup(group.users, selectedUsers))} />
                      <button type="button" className="vm-tree-open" aria-label={`${group.name} ${open.has(`d:${group.name}`) ? '접기' : '펼치기'}`} onClick={(e) => { e.stopPropagation(); flip(`d:${group.name}`); }}>
                        {open.has(`d:${group.name}`) ? '▾' : '▸'}
                      </button>
                      <span className="vm-tree-name">{group.name}</span>
                      <span className="vm-tree-count">{group.users.length}명</span>
                    </div>
                    {open.has(`d:${group.name}`) &&
                      group.users.map((user) => (
                        <label key={String(user.id)} className="vm-tree-row vm-tree-user">
                          <input type="checkbox" checked={chosen.has(String(user.id))} onChange={() => setSelectedUsers(toggleUser(user.id, selectedUsers))} />
                          <span>{user.name}</span>
                          {typeof user.number === 'number' && user.number > 0 && <span className="vm-tree-count">{user.number}번</span>}
                        </label>
                      ))}
                  </div>
                ))}
            </div>
          )
        )}
      </div>
      <fieldset className="vm-recurrence ui-fieldset">
        <legend>발송 주기 설정 (정기 서명용)</legend>
        {kRecurrences.map(([value, label]) => (
          <label key={value}>
            <input type="radio" name="vm-recurrence" checked={props.recurrenceType === value} onChange={() => props.setRecurrenceType(value)} />
            {label}
          </label>
        ))}
      </fieldset>
      <div className="ui-dialog-actions">
        <button type="button" className="btn-secondary btn-small vm-button" onClick={() => setSelectedUsers(everyone.map((u) => u.id))}>
          전체선택
        </button>
        <button type="button" className="btn-secondary btn-small vm-button" onClick={() => setSelectedUsers([])}>
          선택해제
        </button>
        <span className="vm-spacer" />
        <button type="button" className="btn-secondary btn-small vm-button" disabled={isSending} onClick={props.onClose}>
          취소
        </button>
        <button type="button" className="btn-primary btn-small vm-button" disabled={isSending} onClick={props.onSend}>
          {isSending ? (
            <>
              <span className="spinner" aria-hidden="true" /> 발송 중...
            </>
          ) : (
            '발송하기'
          )}
        </button>
      </div>
    </Dialog>
  );
}
