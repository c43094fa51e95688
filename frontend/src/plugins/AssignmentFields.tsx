import { useId } from 'react';
import type { UploadedFile } from './lumetCalls';

export interface AssignmentFieldsProps {
  assessment: boolean;
  title: string;
  description: string;
  files: UploadedFile[];
  // What runs now ("" when nothing does).
  busy: string;
  pageCount: number;
  onTitle(title: string): void;
  onDescription(text: string): void;
  onChoose(files: File[]): void;
}

const kSheetTypes = '.pdf,.hwp,.hwpx,image/*';

// Title, description and file picker of the new-assignment dialog, in both of its modes.
export function AssignmentFields(props: AssignmentFieldsProps) {
  const { assessment, title, description, files, busy, pageCount } = props;
  const fileHint = useId();
  return (
    <div className="ui-stack plugin-form">
      <label className="form-group plugin-field">
        <span className="form-label">제목</span>
        <input className="form-input" autoFocus placeholder="제목을 입력하세요" value={title} onChange={(e) => props.onTitle(e.target.value)} />
      </label>
      <label className="form-group plugin-field">
        <span className="form-label">설명</span>
        <textarea
          className="form-input"
          rows={4}
          placeholder="학생이 보게 될 설명을 입력하세요"
          value={description}
          onChange={(e) => props.onDescription(e.target.value)}
        />
      </label>
      <div className="form-group plugin-field">
        <span className="form-label">
          파일 <small id={fileHint}>{assessment ? 'PDF · HWP · 이미지 (1개)' : '여러 파일 선택 가능'}</small>
        </span>
        <label className="ui-dashed assignment-picker">
          <input
            type="file"
            aria-describedby={fileHint}
            multiple={!assessment}
            accept={assessment ? kSheetTypes : undefined}
            disabled={busy !== ''}
            onChange={(e) => {
              const chosen = Array.from(e.target.files ?? []);
              e.target.value = '';
              props.onChoose(chosen);
            }}
          />
          <i className="fi fi-rr-cloud-upload" aria-hidden="true" />
          <strong>클릭해서 파일 선택</strong>
          <small>{assessment ? '.pdf, .hwp, .hwpx, 이미지 파일' : '모든 파일 형식 지원'}</small>
        </label>
        {busy && <p className="assignment-busy">{busy}</p>}
        {files.length > 0 && (
          <div className="assignment-files">
            <p>{files.length}개 파일 선택됨</p>
            <p>{files.map((f) => f.name).join(', ')}</p>
          </div>
        )}
        {assessment && pageCount > 0 && <p className="assignment-files">{pageCount}페이지 변환 완료</p>}
      </div>
    </div>
  );
}
