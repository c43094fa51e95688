import { useState, type FormEvent } from 'react';
import { audienceLabel, type SchoolUser } from './audience';
import { AudiencePicker } from './AudiencePicker';
import { PluginDialog } from './PluginDialog';
import { kTeacherTemplate, type VoteDraft } from './votes';

export interface VoteFormProps {
  draft: VoteDraft;
  users: SchoolUser[];
  sending: boolean;
  onChange(draft: VoteDraft): void;
  onSubmit(): void;
  onClose(): void;
}

const kEveryone = '전체 (교직원·학생·학부모)';

// The form's fields live in the page, so a closed form keeps its two times.
export function VoteForm({ draft, users, sending, onChange, onSubmit, onClose }: VoteFormProps) {
  const [picking, setPicking] = useState(false);
  const [showHint, setShowHint] = useState(false);
  const set = (fields: Partial<VoteDraft>) => onChange({ ...draft, ...fields });

  const removeCode = (code: string) => {
    const rest = draft.audience.filter((c) => c !== code);
    set({ audience: rest.length > 0 ? rest : ['ALL'] });
  };
  const setOption = (i: number, text: string) => set({ options: draft.options.map((o, j) => (j === i ? text : o)) });
  const removeOption = (i: number) => set({ options: draft.options.filter((_, j) => j !== i) });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };

  return (
    <PluginDialog title="새 투표/설문 개설" onClose={onClose} className="vote-form-dialog">
      <form className="ui-stack plugin-form" onSubmit={submit} noValidate>
        <div className="vote-template-row">
          <span>
            <i className="fi fi-rr-magic-wand" aria-hidden="true" /> 자주 쓰는 템플릿으로 빠른 완성
          </span>
          <button
            type="button"
            className="btn-secondary btn-small plugin-small-btn"
            onClick={() =>
              set({
                title: kTeacherTemplate.title,
                content: kTeacherTemplate.content,
                audience: [...kTeacherTemplate.audience],
                options: [...kTeacherTemplate.options],
              })
            }
          >
            교사 설문
          </button>
        </div>
        <label className="form-group plugin-field">
          <span className="form-label">투표/설문 제목</span>
          <input className="form-input" autoFocus required value={draft.title} onChange={(e) => set({ title: e.target.value })} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">상세 설명 (선택사항)</span>
          <textarea className="form-input" rows={3} value={draft.content} onChange={(e) => set({ content: e.target.value })} />
        </label>
        <div className="form-group plugin-field">
          <div className="ui-page-head vote-field-head">
            <span className="form-label">설문 대상</span>
            <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setPicking(true)}>
              대상 상세 설정하기
            </button>
          </div>
          <div className="ui-row plugin-card-badges" aria-label="설문 대상">
            {draft.audience.includes('ALL') ? (
              <span className="ui-badge is-muted plugin-chip">{kEveryone}</span>
            ) : (
              draft.audience.map((code) => {
                const label = audienceLabel(code, users, 'long');
                return (
                  <span key={code} className="ui-badge is-muted plugin-chip">
                    {label}
                    <button type="button" className="ui-chip-remove" aria-label={`${label} 제외`} onClick={() => removeCode(code)}>
                      ×
                    </button>
                  </span>
                );
              })
            )}
          </div>
        </div>
        <div className="vote-times">
          <label className="form-group plugin-field">
            <span className="form-label">투표 시작</span>
            <input className="form-input" type="datetime-local" value={draft.start} onChange={(e) => set({ start: e.target.value })} />
          </label>
          <label className="form-group plugin-field">
            <span className="form-label">투표 마감</span>
            <input className="form-input" type="datetime-local" value={draft.end} onChange={(e) => set({ end: e.target.value })} />
          </label>
        </div>
        <div className="form-group plugin-field">
          <div className="ui-page-head vote-field-head">
            <span className="form-label">항목 입력</span>
            <label className="plugin-check">
              <input type="checkbox" checked={showHint} onChange={(e) => setShowHint(e.target.checked)} />
              <span>기타 문구</span>
            </label>
          </div>
          {showHint && <p className="vote-hint">항목명에 '기타' 단어가 포함되면 주관식 추가 의견을 받을 수 있습니다.</p>}
          <ol className="ui-stack ui-plain-list vote-option-rows">
            {draft.options.map((text, i) => (
              <li key={i}>
                <span className="vote-option-number">{i + 1}</span>
                <input
                  className="form-input"
                  aria-label={`항목 ${i + 1}`}
                  placeholder="내용을 입력하세요."
                  value={text}
                  onChange={(e) => setOption(i, e.target.value)}
                />
                {draft.options.length > 2 && (
                  <button type="button" className="ui-icon-btn plugin-icon-btn" title="항목 삭제" aria-label="항목 삭제" onClick={() => removeOption(i)}>
                    <i className="fi fi-rr-cross-small" aria-hidden="true" />
                  </button>
                )}
              </li>
            ))}
          </ol>
          <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => set({ options: [...draft.options, ''] })}>
            항목 한 칸 더 추가
          </button>
        </div>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={sending}>
            개설 완료
          </button>
        </div>
      </form>
      <AudiencePicker
        isOpen={picking}
        onClose={() => setPicking(false)}
        allUsers={users}
        currentTargets={draft.audience}
        onlyDerezors={false}
        onApply={(codes) => {
          set({ audience: codes });
          setPicking(false);
        }}
      />
    </PluginDialog>
  );
}
