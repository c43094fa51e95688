import { useEffect, useMemo, useRef, useState } from 'react';
import { PluginDialog } from './PluginDialog';
import { audienceTree, compressAudience, expandAudience, idOf, numberOf, type AudienceGroup, type SchoolUser } from './audience';

export interface AudiencePickerProps {
  isOpen: boolean;
  onClose(): void;
  allUsers: SchoolUser[];
  currentTargets: string[];
  onApply(codes: string[]): void;
  onlyDerezors?: boolean;
}

type BoxState = 'all' | 'some' | 'none';

function boxState(members: readonly SchoolUser[], selected: ReadonlySet<string>): BoxState {
  const chosen = members.filter((u) => selected.has(idOf(u))).length;
  if (members.length > 0 && chosen === members.length) return 'all';
  return chosen > 0 ? 'some' : 'none';
}

function CheckBox({ state, label, onToggle }: { state: BoxState; label: string; onToggle(): void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <input
      ref={ref}
      type="checkbox"
      aria-label={label}
      checked={state === 'all'}
      onClick={(e) => e.stopPropagation()}
      onChange={onToggle}
    />
  );
}

const kTopGroups = ['DEREZOR', 'STUDENT', 'PARENT'];

// Mounted while its page lives, so the open groups stay as the teacher left them.
export function AudiencePicker({ isOpen, onClose, allUsers, currentTargets, onApply, onlyDerezors = false }: AudiencePickerProps) {
  const [open, setOpen] = useState<Set<string>>(() => new Set(kTopGroups));
  const [selected, setSelected] = useState<Set<string>>(() => new Set());

  useEffect(() => {
    if (isOpen) setSelected(expandAudience(currentTargets, allUsers));
  }, [isOpen, currentTargets, allUsers]);

  const tree = useMemo(() => audienceTree(allUsers, onlyDerezors), [allUsers, onlyDerezors]);

  if (!isOpen) return null;

  const toggleMembers = (members: readonly SchoolUser[]) => {
    const next = new Set(selected);
    const all = members.length > 0 && members.every((u) => next.has(idOf(u)));
    for (const u of members) {
      if (all) next.delete(idOf(u));
      else next.add(idOf(u));
    }
    setSelected(next);
  };
  const toggleOpen = (key: string) => {
    const next = new Set(open);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    setOpen(next);
  };

  const renderMember = (u: SchoolUser) => {
    const on = selected.has(idOf(u));
    return (
      <li key={idOf(u)} className="audience-member">
        <label>
          <input type="checkbox" checked={on} onChange={() => toggleMembers([u])} />
          <span className="audience-member-name">{u.name}</span>
          {numberOf(u) > 0 && <span className="audience-member-extra">{numberOf(u)}번</span>}
          {u.position && <span className="audience-member-extra">{u.position}</span>}
        </label>
      </li>
    );
  };

  const renderGroup = (group: AudienceGroup) => {
    const expanded = open.has(group.key);
    return (
      <li key={group.key} className="audience-group">
        {/* Two controls side by side, never one inside the other: the box and the opener. */}
        <div className="audience-group-row" onClick={() => toggleOpen(group.key)}>
          <button
            type="button"
            className="ui-icon-btn audience-open"
            aria-expanded={expanded}
            aria-label={`${group.label} ${expanded ? '접기' : '펼치기'}`}
            onClick={(e) => {
              e.stopPropagation();
              toggleOpen(group.key);
            }}
          >
            <i className={`fi ${expanded ? 'fi-rr-angle-small-down' : 'fi-rr-angle-small-right'}`} aria-hidden="true" />
          </button>
          <CheckBox state={boxState(group.members, selected)} label={group.label} onToggle={() => toggleMembers(group.members)} />
          <span className="audience-group-label">{group.label}</span>
          <span className="audience-group-count">{group.members.length}명</span>
        </div>
        {expanded && (
          <ul className="ui-plain-list audience-children">
            {group.children.map(renderGroup)}
            {group.leaves.map(renderMember)}
          </ul>
        )}
      </li>
    );
  };

  return (
    <PluginDialog title="설문 대상 상세 선택" onClose={onClose} className="audience-picker" above>
      <ul className="ui-plain-list audience-tree">
        {!onlyDerezors && (
          <li className="audience-group">
            {/* The box is the row's one control; a click beside it does the same. */}
            <div className="audience-group-row audience-everyone" onClick={() => toggleMembers(allUsers)}>
              <CheckBox
                state={boxState(allUsers, selected)}
                label="전체 (교직원·학생·학부모)"
                onToggle={() => toggleMembers(allUsers)}
              />
              <span className="audience-group-label">전체 (교직원·학생·학부모)</span>
            </div>
          </li>
        )}
        {tree.map(renderGroup)}
      </ul>
      <div className="ui-dialog-actions plugin-dialog-buttons">
        <button
          type="button"
          className="btn-primary"
          onClick={() => onApply(compressAudience(selected, allUsers, onlyDerezors))}
        >
          확인 및 적용 ({selected.size}명)
        </button>
      </div>
    </PluginDialog>
  );
}
