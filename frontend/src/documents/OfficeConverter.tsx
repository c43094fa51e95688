import { useState } from 'react';
import { toast } from 'sonner';
import { convertExcelToPdf, convertPptToPdf } from './calls';
import { base64ObjectUrl, errorText, formatSize, hasExtension, readFileBase64, tooLargeToConvert } from '../ui/converterFiles';
import { ConverterFailure, ConverterZone } from './ConverterZone';
import { useConverterSteps } from './useConverterSteps';
import { useAvailability } from './useAvailability';
import { useFilePicker } from './useFilePicker';
import { useObjectUrls } from './useObjectUrls';
import './converters.css';

const kConverts = { ConvertExcelToPdf: convertExcelToPdf, ConvertPptToPdf: convertPptToPdf };

// What sets the Excel and PowerPoint pages apart; the design is one.
export interface OfficeConverterDesign {
  variant: 'excel' | 'ppt';
  header: string;
  lead: string;
  flag: 'excel' | 'powerpoint';
  warning: string;
  accepted: readonly string[];
  picker: string;
  refusal: string;
  zoneText: string;
  operation: keyof typeof kConverts;
}

interface Result {
  url: string;
  fileName: string;
  size: number;
}

export function OfficeConverter({ design }: { design: OfficeConverterDesign }) {
  const status = useAvailability('CheckOfficeStatus');
  const [file, setFile] = useState<File | null>(null);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<Result | null>(null);
  const { keep, revokeAll } = useObjectUrls();
  const { picker, openPicker, onZoneKey } = useFilePicker();
  const steps = useConverterSteps<HTMLAnchorElement>();
  const fail = steps.fail;

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    if (!hasExtension(chosen.name, design.accepted)) {
      toast.error(design.refusal);
      return;
    }
    const tooLarge = tooLargeToConvert(chosen);
    if (tooLarge) {
      toast.error(tooLarge);
      return;
    }
    setFile(chosen);
    setResult(null);
    revokeAll();
    steps.chosen();
  };
  const clear = () => {
    setFile(null);
    setResult(null);
    steps.reset();
    revokeAll();
  };

  const convert = async () => {
    if (!file) return;
    setBusy(true);
    setResult(null);
    steps.reset();
    revokeAll();
    try {
      const base64 = await readFileBase64(file);
      const answer = await kConverts[design.operation](file.name, base64);
      if (answer?.success) {
        setResult({ url: keep(base64ObjectUrl(answer.data, 'application/pdf')), fileName: answer.file_name, size: answer.size });
        toast.success('PDF 변환 완료!');
        steps.done();
      } else {
        fail(answer?.error || '변환에 실패했습니다.');
      }
    } catch (err) {
      fail(`오류 발생: ${errorText(err)}`);
    } finally {
      setBusy(false);
    }
  };

  const present = status?.[design.flag] === true;

  return (
    <div className={`converter-page converter-${design.variant} ui-stack`}>
      <header className="converter-head">
        <h2 className="ui-page-title">{design.header}</h2>
        <p className="ui-page-lead">{design.lead}</p>
      </header>
      {status && !present && (
        <div className="converter-banner converter-banner-missing ui-error" role="alert">
          {design.warning}
        </div>
      )}
      <ConverterZone
        hasFile={file !== null}
        label={file ? undefined : design.zoneText}
        onPress={openPicker}
        onKey={onZoneKey}
        picker={picker}
        accept={design.picker}
        testId="office-file-input"
        onChoose={choose}
        actions={
          file && (
            <div className="converter-actions ui-row">
              <button
                ref={steps.convertButton}
                type="button"
                className="btn-primary converter-accent"
                disabled={busy || !present}
                onClick={() => void convert()}
              >
                {busy ? '변환 중...' : 'PDF로 변환하기'}
              </button>
              <button type="button" className="btn-secondary" onClick={clear}>
                다른 파일
              </button>
            </div>
          )
        }
      >
        {file ? (
          <div className="converter-file ui-stack">
            <p className="converter-file-name">{file.name}</p>
            <p className="converter-file-size">{formatSize(file.size)}</p>
          </div>
        ) : (
          <p className="converter-zone-title ui-dashed-title">{design.zoneText}</p>
        )}
      </ConverterZone>
      <ConverterFailure message={steps.failure} box={steps.failureBox} />
      {result && (
        <section className="converter-result ui-panel ui-stack">
          <p>변환 성공: {result.fileName}</p>
          <a ref={steps.download} className="btn-primary converter-accent" href={result.url} download={result.fileName}>
            결과 다운로드
          </a>
        </section>
      )}
    </div>
  );
}
