import { useState } from 'react';
import { assigneeName } from './fieldOps';
import type { Field, VelmoraUser } from './editorTypes';

export interface RecipientBadgeProps {
  field: Field;
  users: readonly VelmoraUser[];
  selectedUsers: readonly (string | number)[];
  onAssign(recipient: string | number | undefined): void;
}

// Which chosen recipient a signature field is meant for.
export function RecipientBadge({ field, users, selectedUsers, onAssign }: RecipientBadgeProps) {
  const [open, setOpen] = useState(false);
  const assigned = field.assignedRecipientId !== undefined && field.assignedRecipientId !== null && field.assignedRecipientId !== '';
  const name = assigned ? assigneeName(field.assignedRecipientId!, users) || '지정됨' : '수신자 지정';
  const choose = (recipient: string | number | undefined) => {
    onAssign(recipient);
    setOpen(false);
  };
  return (
    <div className="vm-badge-wrap" onMouseDown={(e) => e.stopPropagation()}>
      <button
        type="button"
        className={`vm-badge${assigned ? ' vm-badge-assigned' : ''}`}
        title="수신자 지정"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <i className="fi fi-rr-user" aria-hidden="true" /> {name}
      </button>
      {open && (
        <div className="vm-badge-menu" role="menu">
          {selectedUsers.length === 0 ? (
            <div className="vm-badge-empty">
              <span>먼저 수신자를 선택하세요</span>
              <small>(발송 전 수신자 선택 필요)</small>
            </div>
          ) : (
            <>
              <button type="button" role="menuitem" onClick={() => choose(undefined)}>
                지정 안 함 (누구나)
              </button>
              {selectedUsers.map((id) => (
                <button type="button" role="menuitem" key={String(id)} onClick={() => choose(id)}>
                  {assigneeName(id, users)}
                </button>
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}
