// The form of a new or changed note: day, area, suggested words (life records), text with the
// AI sentence, attachments.
import { useEffect, useRef } from 'react';
import { toast } from 'sonner';
import type { Attachment } from './attachments';
import { addTraitWord, kModeAreas, kTraitWords, type CounselingMode } from './counselingModes';
import { useNoteAi } from './useNoteAi';
import { selectAndUploadFiles } from './calls';

export interface NoteDraft {
  // The form's opening (student, note and time); a late result lands only in the form of its key.
  formKey: string;
  editingId: string | null;
  day: string;
  area: string;
  text: string;
  attachments: Attachment[];
}

interface UploadResult {
  file_name?: string;
  url?: string;
  error?: string;
}

export interface NoteFormProps {
  mode: CounselingMode;
  title: string;
  draft: NoteDraft;
  onChange(update: (draft: NoteDraft) => NoteDraft): void;
  saving: boolean;
  onSave(): void;
  onCancel(): void;
}

const kPlaceholder =
  '예시: "배려심, 규칙준수" 등 짧은 단어를 직접 입력 후 우측 [AI 문장 생성]을 클릭하면 나이스 규정에 맞는 문장이 생성됩니다.';

export function NoteForm({ mode, title, draft, onChange, saving, onSave, onCancel }: NoteFormProps) {
  const formKey = draft.formKey;
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => void (open.current = false);
  }, []);
  // False when the form was closed or another opened meanwhile: the result is dropped.
  const inOwnForm = (update: (d: NoteDraft) => NoteDraft) => {
    if (!open.current) return false;
    onChange((d) => (d.formKey === formKey ? update(d) : d));
    return true;
  };
  const ai = useNoteAi(mode, (text) => inOwnForm((d) => ({ ...d, text })));
  const textRef = useRef<HTMLTextAreaElement>(null);
  useEffect(() => textRef.current?.focus(), []);

  const upload = async () => {
    toast.info('파일 선택 및 업로드를 시작합니다...');
    let results: unknown;
    try {
      results = await selectAndUploadFiles();
    } catch {
      toast.error('파일 업로드 중 오류가 발생했습니다.');
      return;
    }
    if (!Array.isArray(results) || results.length === 0) return;
    const list = results as UploadResult[];
    const uploaded = list
      .filter((r) => !r.error)
      .map((r) => ({ name: r.file_name ?? '', url: r.url ?? '' }));
    if (uploaded.length > 0) {
      if (!inOwnForm((d) => ({ ...d, attachments: [...d.attachments, ...uploaded] }))) return;
      toast.success(`${uploaded.length}개의 파일이 정상적으로 업로드되었습니다.`);
    } else {
      toast.error(`업로드 실패: ${list[0].error ?? ''}`);
    }
  };

  const busy = ai.stage !== 'idle';
  const words = mode === 'liferecord' ? kTraitWords[draft.area] ?? [] : [];

  return (
    <form
      className="ui-card ui-stack counsel-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      <h4>{draft.editingId ? `${title} 수정` : `새 ${title} 작성`}</h4>
      <div className="counsel-form-row">
        <label>
          <span>기록 날짜</span>
          <input
            type="date"
            className="form-input"
            value={draft.day}
            required
            onChange={(e) => onChange((d) => ({ ...d, day: e.target.value }))}
          />
        </label>
        <label>
          <span>영역 유형</span>
          <select
            className="form-input"
            value={draft.area}
            onChange={(e) => onChange((d) => ({ ...d, area: e.target.value }))}
          >
            {kModeAreas[mode].map((a) => (
              <option key={a} value={a}>
                {a}
              </option>
            ))}
          </select>
        </label>
      </div>

      {mode === 'liferecord' && (
        <div className="counsel-suggest">
          <p className="counsel-suggest-hint">
            <i className="fi fi-rr-bulb" aria-hidden="true" />
            {' 추천 특성 단어 또는 내용에 단어를 입력하여 AI 문장 생성 버튼을 클릭하시면 내용을 완성해드립니다.'}
          </p>
          <div className="counsel-suggest-label">추천 특성 단어 (클릭하여 추가)</div>
          <div className="ui-row counsel-suggest-words">
            {words.map((w) => (
              <button
                key={w}
                type="button"
                className="counsel-word"
                onClick={() => onChange((d) => ({ ...d, text: addTraitWord(d.text, w) }))}
              >
                {`+ ${w}`}
              </button>
            ))}
          </div>
        </div>
      )}

      <label className="counsel-text-label" htmlFor="counsel-text">
        {`${title} 내용 *`}
      </label>
      <div className="counsel-text-row">
        <textarea
          id="counsel-text"
          ref={textRef}
          className="form-input counsel-text"
          rows={5}
          placeholder={kPlaceholder}
          value={draft.text}
          onChange={(e) => {
            const text = e.target.value;
            onChange((d) => ({ ...d, text }));
          }}
        />
        <button
          type="button"
          className="btn-secondary counsel-ai-btn"
          disabled={busy || draft.text.trim() === ''}
          onClick={() => void ai.run(draft.text)}
        >
          {ai.stage === 'idle' && (
            <>
              <i className="fi fi-rr-magic-wand" aria-hidden="true" />
              AI 문장 생성
            </>
          )}
          {ai.stage === 'routing' && (
            <>
              <span className="spinner" aria-hidden="true" />
              AI 확인 중...
            </>
          )}
          {ai.stage === 'generating' && (
            <>
              <span className="spinner" aria-hidden="true" />
              보안 모드(로컬) 사용 중(시간 소요)...
            </>
          )}
        </button>
      </div>

      <div className="counsel-upload">
        <div className="ui-row counsel-upload-head">
          <span>사진 / 파일 첨부 (Wasabi/MinIO)</span>
          <button type="button" className="btn-secondary" onClick={() => void upload()}>
            <i className="fi fi-rr-upload" aria-hidden="true" />
            {' 파일 올리기'}
          </button>
        </div>
        {draft.attachments.length === 0 ? (
          <p className="ui-muted counsel-muted">첨부된 파일이 없습니다.</p>
        ) : (
          <ul className="ui-row ui-plain-list counsel-chips">
            {draft.attachments.map((a, i) => (
              <li key={`${i}-${a.url}`} className="ui-badge counsel-chip">
                <span>{a.name}</span>
                <button
                  type="button"
                  className="ui-chip-remove"
                  aria-label={`${a.name} 첨부 제거`}
                  onClick={() => onChange((d) => ({ ...d, attachments: d.attachments.filter((_, j) => j !== i) }))}
                >
                  ×
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>

      <div className="records-form-buttons counsel-form-actions">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          취소
        </button>
        <button type="submit" className="btn-primary" disabled={saving}>
          {saving ? '저장 중...' : draft.editingId ? '수정하기' : '저장하기'}
        </button>
      </div>
    </form>
  );
}
