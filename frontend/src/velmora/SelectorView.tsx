// The "new document" view: the upload panel on the left, the template library on the right.
import { useRef, type ChangeEvent, type ReactNode } from 'react';
import type { VelmoraTemplate } from './draftTypes';
import { kImportAccept, sizeInKb } from './fileChecks';
import { templateFieldCount } from './templates';

interface Props {
  selectedFile: File | null;
  isConverting: boolean;
  convertProgress: string;
  templates: VelmoraTemplate[];
  onBack(): void;
  onFileChange(e: ChangeEvent<HTMLInputElement>): void;
  onForgetFile(): void;
  onProcess(): void;
  onUseTemplate(t: VelmoraTemplate): void;
  onDeleteTemplate(t: VelmoraTemplate): void;
  // Shown under the template library: the recurring-send records.
  recurring?: ReactNode;
}

export function SelectorView(p: Props) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <div className="velmora-view velmora-selector">
      <header className="velmora-view-head ui-row">
        <button type="button" className="velmora-back ui-icon-btn is-framed" onClick={p.onBack} aria-label="목록으로">
          ←
        </button>
        <h2 className="ui-heading">새 문서 작성 및 양식 선택</h2>
      </header>
      <div className="velmora-selector-columns">
        <section className="velmora-panel ui-panel ui-stack velmora-upload" aria-labelledby="velmora-upload-head">
          <h3 id="velmora-upload-head" className="ui-heading">새 문서 파일 업로드</h3>
          <p className="velmora-muted ui-muted">PDF, HWP, HWPX, XLSX 문서 지원 (최대 10MB)</p>
          <input
            ref={input}
            type="file"
            accept={kImportAccept}
            className="velmora-file-input"
            data-testid="velmora-file-input"
            onChange={p.onFileChange}
            tabIndex={-1}
            aria-hidden="true"
          />
          {p.selectedFile ? (
            <div className="velmora-chosen ui-stack">
              <div className="velmora-chosen-name">{p.selectedFile.name}</div>
              <div className="velmora-muted ui-muted">{sizeInKb(p.selectedFile.size)}</div>
              <div className="velmora-chosen-actions ui-row">
                <button type="button" className="btn-primary" disabled={p.isConverting} onClick={p.onProcess}>
                  {p.isConverting ? (
                    <>
                      <span className="spinner" aria-hidden="true" />
                      {p.convertProgress || '변환 중...'}
                    </>
                  ) : (
                    '이 파일로 문서 작성하기'
                  )}
                </button>
                {!p.isConverting && (
                  <button
                    type="button"
                    className="btn-secondary"
                    onClick={() => {
                      // The same file chosen again must still count as a change.
                      if (input.current) input.current.value = '';
                      p.onForgetFile();
                    }}
                  >
                    파일 변경
                  </button>
                )}
              </div>
            </div>
          ) : (
            <button type="button" className="btn-primary" onClick={() => input.current?.click()}>
              파일 선택하기
            </button>
          )}
        </section>
        <section className="velmora-panel ui-panel ui-stack" aria-labelledby="velmora-tpl-head">
          <h3 id="velmora-tpl-head" className="ui-heading">템플릿 라이브러리 (보관 양식)</h3>
          {p.templates.length === 0 ? (
            <p className="velmora-muted ui-muted">보관된 템플릿이 없습니다. 디자이너에서 '템플릿 저장'을 누르면 보관됩니다.</p>
          ) : (
            <ul className="velmora-template-list ui-stack">
              {p.templates.map((t) => (
                <li key={t.id} className="velmora-template-card ui-card">
                  <div className="velmora-template-title">{t.title}</div>
                  <div className="velmora-muted ui-muted">설정된 서명/입력 항목: {templateFieldCount(t)}개</div>
                  <div className="velmora-template-actions ui-row">
                    <button type="button" className="btn-primary btn-small" onClick={() => p.onUseTemplate(t)}>
                      양식 사용
                    </button>
                    <button type="button" className="btn-secondary btn-small is-danger" onClick={() => p.onDeleteTemplate(t)}>
                      삭제
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </section>
        {p.recurring}
      </div>
    </div>
  );
}
