// One field of the auto-fill page: its label, the rendered/editable toggle, the AI button, and the
// value either rendered as Markdown or in a text area. The rendered value is a tab stop: Enter or
// F2 opens it for editing as a double click does, and in the text area Ctrl+Enter shows it rendered
// again while Escape puts back what it held before editing began.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { MarkdownView } from '../ui/MarkdownView';
import type { AutoFillField } from './autofillFields';
import { Spinner } from './AutofillDialogs';

export interface AutoFillFieldRowProps {
  field: AutoFillField;
  index: number;
  // This field is being written by a stream; `streaming` another one (or this one) is.
  writing: boolean;
  streaming: boolean;
  onChange(change: Partial<AutoFillField>): void;
  onWrite(): void;
}

export function AutoFillFieldRow({ field, index, writing, streaming, onChange, onWrite }: AutoFillFieldRowProps) {
  const inputId = `hwpfill-${index}`;
  // The value when editing began, to put back on Escape; none while it is shown rendered.
  const before = useRef<string | undefined>(undefined);
  // The control that takes the focus once the other state has rendered.
  const focusNext = useRef<'input' | 'view' | null>(null);
  const takeFocus = (which: 'input' | 'view') => (el: HTMLElement | null) => {
    if (el && focusNext.current === which) {
      focusNext.current = null;
      el.focus();
    }
  };

  // A stream shows the field rendered from its start: nothing is left to cancel.
  useEffect(() => {
    if (field.preview) before.current = undefined;
  }, [field.preview]);

  const edit = (focus: boolean) => {
    before.current = field.value;
    if (focus) focusNext.current = 'input';
    onChange({ preview: false });
  };
  const show = (change: Partial<AutoFillField> = {}) => {
    before.current = undefined;
    focusNext.current = 'view';
    onChange({ ...change, preview: true });
  };

  const onViewKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== 'F2')) return;
    e.preventDefault();
    edit(true);
  };
  const onInputKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      show();
    } else if (e.key === 'Escape' && before.current !== undefined) {
      e.preventDefault();
      show({ value: before.current });
    }
  };

  return (
    <div className="hwpfill-field form-group">
      <div className="hwpfill-field-head ui-row">
        <label id={`${inputId}-label`} htmlFor={inputId}>
          {field.key}
        </label>
        {field.value !== '' && (
          <button
            type="button"
            className="hwpfill-mini btn-secondary btn-small"
            disabled={writing}
            onClick={() => (field.preview ? edit(false) : onChange({ preview: true }))}
          >
            {field.preview ? '✏️ 편집' : '👀 미리보기'}
          </button>
        )}
        <button
          type="button"
          className="hwpfill-mini hwpfill-ai btn-secondary btn-small"
          disabled={streaming}
          onClick={onWrite}
          title={field.value !== '' ? '작성하신 힌트를 바탕으로 AI가 문장을 완성합니다' : 'AI가 알맞은 내용을 창작합니다'}
        >
          {writing ? (
            <>
              <Spinner /> 작성 중...
            </>
          ) : (
            <>
              <i className="fi fi-rr-magic-wand" aria-hidden="true" /> AI 지시
            </>
          )}
        </button>
      </div>
      {field.preview ? (
        <div
          ref={takeFocus('view')}
          className="hwpfill-rendered"
          role="button"
          tabIndex={0}
          aria-labelledby={`${inputId}-label`}
          aria-describedby={`${inputId}-shown`}
          aria-keyshortcuts="Enter F2"
          title="더블클릭하여 편집 모드로 전환"
          onDoubleClick={() => edit(true)}
          onKeyDown={onViewKey}
        >
          <div id={`${inputId}-shown`}>
            {field.value === '' ? <em className="hwpfill-nothing ui-muted">내용 없음</em> : <MarkdownView>{field.value}</MarkdownView>}
          </div>
        </div>
      ) : (
        <textarea
          ref={takeFocus('input')}
          id={inputId}
          className="hwpfill-input form-input"
          value={field.value}
          placeholder={`${field.key} 부분에 들어갈 내용을 적어주세요...`}
          aria-keyshortcuts="Control+Enter Escape"
          onChange={(e) => onChange({ value: e.target.value })}
          onKeyDown={onInputKey}
        />
      )}
    </div>
  );
}
