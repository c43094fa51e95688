import { useState, type DragEvent } from 'react';
import { toast } from 'sonner';
import { offers } from '../bridge';
import {
  base64ObjectUrl,
  downloadUrl,
  formatSize,
  hasExtension,
  pageImageName,
  readFileBase64,
  tooLargeToConvert,
} from '../ui/converterFiles';
import { ConverterFailure, ConverterZone } from './ConverterZone';
import { useConverterSteps } from './useConverterSteps';
import { useAvailability } from './useAvailability';
import { useFilePicker } from './useFilePicker';
import { useObjectUrls } from './useObjectUrls';
import './converters.css';
import { convertHwp, convertHwpToPages } from './calls';

interface SingleResult {
  url: string;
  fileName: string;
  size: number;
}
interface PageSet {
  urls: string[];
  names: string[];
}

const kAccepted = ['.hwp', '.hwpx'];
const kDownloadGapMs = 200;

export function HwpConverterPage() {
  const hancom = useAvailability('CheckHancom');
  const [file, setFile] = useState<File | null>(null);
  const [busy, setBusy] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [single, setSingle] = useState<SingleResult | null>(null);
  const [pageSet, setPageSet] = useState<PageSet | null>(null);
  const { keep, revokeAll } = useObjectUrls();
  const { picker, openPicker, onZoneKey } = useFilePicker();
  const steps = useConverterSteps<HTMLButtonElement>();
  const fail = steps.fail;

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    if (!hasExtension(chosen.name, kAccepted)) {
      toast.error('HWP 또는 HWPX 파일만 선택 가능합니다.');
      return;
    }
    const tooLarge = tooLargeToConvert(chosen);
    if (tooLarge) {
      toast.error(tooLarge);
      return;
    }
    setFile(chosen);
    setSingle(null);
    steps.chosen();
  };
  const clear = () => {
    setFile(null);
    setSingle(null);
    setPageSet(null);
    steps.reset();
    revokeAll();
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
    choose(e.dataTransfer.files[0]);
  };

  const convert = async (kind: 'pdf' | 'image') => {
    if (!file) return;
    setBusy(true);
    setSingle(null);
    setPageSet(null);
    steps.reset();
    revokeAll();
    try {
      const base64 = await readFileBase64(file);
      if (kind === 'image' && offers('ConvertHwpToPages')) {
        const answer = await convertHwpToPages(file.name, base64);
        const pages: string[] = answer?.pages ?? [];
        if (answer?.success && pages.length > 0) {
          setPageSet({
            urls: pages.map((page) => keep(base64ObjectUrl(page, 'image/png'))),
            names: pages.map((_, i) => pageImageName(file.name, i + 1)),
          });
          toast.success(`${file.name} 변환 완료! (${answer.page_count}페이지)`);
          steps.done();
        } else {
          fail(answer?.error || '이미지 변환 실패');
        }
        return;
      }
      const type = kind === 'image' ? 'image' : 'pdf';
      const answer = await convertHwp(file.name, base64, type);
      if (answer?.success) {
        const mime = type === 'pdf' ? 'application/pdf' : 'image/png';
        setSingle({ url: keep(base64ObjectUrl(answer.data, mime)), fileName: answer.file_name, size: answer.size });
        toast.success(`${file.name} 변환 완료!`);
        steps.done();
      } else if (answer?.error) {
        fail(answer.error);
      }
    } catch (err) {
      console.error('[HWP] Convert error:', err);
      fail('변환 중 오류가 발생했습니다.');
    } finally {
      setBusy(false);
    }
  };

  const downloadSingle = () => {
    if (!single) return;
    downloadUrl(single.url, single.fileName);
    toast.success(`${single.fileName} 다운로드를 시작합니다.`);
  };
  const downloadAll = () => {
    if (!pageSet) return;
    pageSet.urls.forEach((url, i) => setTimeout(() => downloadUrl(url, pageSet.names[i]), i * kDownloadGapMs));
    toast.success(`${pageSet.urls.length}개 파일 다운로드를 시작합니다.`);
  };

  const canConvert = !busy && hancom?.installed === true;

  return (
    <div className="converter-page converter-hwp ui-stack">
      <header className="converter-head">
        <h2 className="ui-page-title">HWP 문서 변환</h2>
        <p className="ui-page-lead">한글(HWP) 문서를 PDF나 이미지 파일로 변환하여 어디서든 편리하게 확인하세요.</p>
      </header>

      {hancom &&
        (hancom.installed ? (
          <div className="converter-banner converter-banner-ok" role="status">
            한컴오피스 <strong>{hancom.version}</strong> 감지됨 — 실제 변환이 가능합니다.
          </div>
        ) : (
          <div className="converter-banner converter-banner-missing ui-error" role="alert">
            한컴오피스가 감지되지 않았습니다. 변환 기능을 사용하려면 한컴오피스를 설치해주세요.
          </div>
        ))}

      <ConverterZone
        hasFile={file !== null}
        dragOver={dragOver}
        onPress={openPicker}
        onKey={onZoneKey}
        onDragOver={(e) => {
          e.preventDefault();
          setDragOver(true);
        }}
        onDragLeave={() => setDragOver(false)}
        onDrop={onDrop}
        picker={picker}
        accept=".hwp,.hwpx"
        testId="hwp-file-input"
        onChoose={choose}
        actions={
          file &&
          !dragOver && (
            <div className="converter-actions ui-row">
              <button ref={steps.convertButton} type="button" className="btn-primary" disabled={!canConvert} onClick={() => void convert('pdf')}>
                PDF로 변환
              </button>
              <button type="button" className="btn-primary" disabled={!canConvert} onClick={() => void convert('image')}>
                이미지로 변환
              </button>
              <button type="button" className="btn-secondary" disabled={busy} onClick={clear}>
                다른 파일 선택
              </button>
            </div>
          )
        }
        overlay={
          busy && (
            <div className="converter-overlay" role="status">
              <span className="spinner dark" aria-hidden="true" />
              <p>한컴워드로 문서를 변환하고 있습니다...</p>
              <p className="converter-zone-hint ui-muted">잠시만 기다려주세요</p>
            </div>
          )
        }
      >
        {dragOver ? (
          <p className="converter-zone-title ui-dashed-title">여기에 놓으세요!</p>
        ) : file ? (
          <div className="converter-file ui-stack">
            <p className="converter-file-name">{file.name}</p>
            <p className="converter-file-size">{formatSize(file.size)}</p>
          </div>
        ) : (
          <>
            <p className="converter-zone-title ui-dashed-title">HWP 파일을 드래그하거나 클릭하여 선택</p>
            <p className="converter-zone-hint ui-muted">한글 문서 지원 (.hwp, .hwpx)</p>
          </>
        )}
      </ConverterZone>

      <ConverterFailure message={steps.failure} box={steps.failureBox} />

      {single && (
        <section className="converter-result ui-panel ui-stack">
          <h3 className="ui-heading">변환 완료!</h3>
          <p>파일: {single.fileName}</p>
          <p>크기: {formatSize(single.size)}</p>
          <button ref={steps.download} type="button" className="btn-primary" onClick={downloadSingle}>
            변환된 파일 다운로드
          </button>
        </section>
      )}

      {pageSet && (
        <section className="converter-result ui-panel ui-stack">
          <div className="converter-result-head ui-row">
            <h3 className="ui-heading">변환 완료! ({pageSet.urls.length}페이지)</h3>
            <button ref={steps.download} type="button" className="btn-primary" onClick={downloadAll}>
              전체 다운로드
            </button>
          </div>
          <ul className="converter-thumbs">
            {pageSet.urls.map((url, i) => (
              <li key={url}>
                <button type="button" className="converter-thumb" onClick={() => downloadUrl(url, pageSet.names[i])}>
                  <img src={url} alt={pageSet.names[i]} />
                  <span>{i + 1}페이지</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section className="converter-help ui-panel">
        <h3 className="ui-heading">도움말 및 안내</h3>
        <ul>
          <li>
            로컬에 설치된 <strong>한컴오피스</strong>를 이용하여 문서를 변환합니다.
          </li>
          <li>
            <strong>PDF 변환</strong>: 모든 기기에서 동일한 레이아웃으로 문서를 확인할 수 있습니다.
          </li>
          <li>
            <strong>이미지 변환</strong>: 문서 내용을 이미지(PNG)로 추출하여 메신저 등에 바로 공유할 수 있습니다.
          </li>
          <li>변환에는 한컴오피스(한컴워드)가 PC에 설치되어 있어야 합니다.</li>
        </ul>
      </section>
    </div>
  );
}
