import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { useDialogKeys } from '../../ui/useDialogKeys';
import { isOverlay, kDefaultFontSize, kPageHeight, kPageWidth, type Field } from '../editor/editorTypes';
import type { EditorParts } from '../editor/editorParts';
import { usePrintPageMargin } from '../editor/usePrintPageMargin';
import { resultBackground, resultBlocks, resultPages, type ResultData } from './resultPages';

export interface ResultViewerProps {
  data: ResultData;
  parts: EditorParts;
  onClose(): void;
}

const kPrintDelayMs = 500;

function ResultField({ field, parts }: { field: Field; parts: EditorParts }) {
  const style = { left: `${field.x}%`, top: `${field.y}%`, width: field.width, height: field.height };
  const data = field.signatureData;
  let content = null;
  if (field.type === 'text' && !isOverlay(field)) {
    content = (
      <div className="vm-result-text" style={{ fontSize: field.fontSize ?? kDefaultFontSize }}>
        {field.value}
      </div>
    );
  } else if (data && data.startsWith('[')) {
    content = <parts.StrokePreview data={data} width={field.width} height={field.height} overlay={isOverlay(field)} />;
  } else if (data) {
    content = <img className="vm-field-image" src={data} alt={field.label || '서명'} />;
  }
  return (
    <div className="vm-result-field" style={style} data-field-id={field.id}>
      {content}
    </div>
  );
}

// What the recipients filled in, over the document's pages, on screen and on paper.
export function ResultViewer({ data, parts, onClose }: ResultViewerProps) {
  const card = useRef<HTMLDivElement>(null);
  useDialogKeys(card, onClose);
  usePrintPageMargin(true);
  const pages = resultPages(data);
  const background = pages.length === 0 ? resultBackground(data) : null;
  const n = Math.max(1, pages.length);
  const blocks = resultBlocks(data);

  const print = () => {
    setTimeout(() => {
      try {
        window.print();
      } catch (err) {
        toast.error(`서명 결과 인쇄 실패: ${err instanceof Error ? err.message : String(err)}`);
      }
    }, kPrintDelayMs);
  };

  return createPortal(
    <div className="ui-backdrop vm-result-backdrop">
      <div ref={card} className="vm-result-viewer ui-modal-card" role="dialog" aria-modal="true" aria-label={`${data.doc.title || '결과 확인'} - 결과 확인`}>
        <div className="vm-result-head ui-row">
          <h2>{data.doc.title || '결과 확인'} - 결과 확인</h2>
          <button type="button" className="btn-primary btn-small vm-button" onClick={print}>
            <i className="fi fi-rr-print" aria-hidden="true" /> 출력하기
          </button>
          <button type="button" className="ui-dialog-close" aria-label="닫기" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="vm-result-scroll">
          {blocks.map((block) => (
            <div key={block.key} className="vm-result-item">
              {block.tag && <div className="vm-result-tag">{block.tag}</div>}
              <div className="vm-result-block" style={{ width: kPageWidth, height: kPageHeight * n }}>
                {pages.map((page, i) => (
                  <div key={i} className="vm-page" style={{ top: i * kPageHeight, height: kPageHeight }}>
                    <parts.PageImage pageRef={page} alt={`${i + 1} 페이지`} />
                  </div>
                ))}
                {background && <img className="vm-background" src={background} alt="" />}
                {pages.slice(1).map((_, i) => (
                  <div key={`line-${i}`} className="vm-result-page-line" style={{ top: (i + 1) * kPageHeight }} />
                ))}
                {block.fields.map((field, i) => (
                  <ResultField key={`${field.id}-${i}`} field={field} parts={parts} />
                ))}
              </div>
            </div>
          ))}
        </div>
      </div>
    </div>,
    document.body,
  );
}
