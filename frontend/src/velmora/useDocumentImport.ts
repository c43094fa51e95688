// The upload panel's state and its two operations: taking a chosen file and turning it into
// stored page images.
import { useState, type ChangeEvent } from 'react';
import { toast } from 'sonner';
import type { ImportedDocument } from './draftTypes';
import { importRefusal } from './fileChecks';
import { failureText, importDocument } from './importChain';
import { renderPdfPages } from './pdfRender';

export function useDocumentImport(onImported: (doc: ImportedDocument) => void) {
  const [selectedFile, setSelectedFile] = useState<File | null>(null);
  const [isConverting, setIsConverting] = useState(false);
  const [convertProgress, setConvertProgress] = useState('');

  const handleFileSelect = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (!file) return;
    const refusal = importRefusal(file);
    if (refusal) {
      toast.error(refusal);
      e.target.value = '';
      return;
    }
    setSelectedFile(file);
  };

  const handleProcessDocument = async () => {
    if (!selectedFile || isConverting) return;
    setIsConverting(true);
    setConvertProgress('파일 준비 중...');
    toast.info('문서를 변환하고 있습니다. 잠시만 기다려주세요.');
    try {
      const doc = await importDocument(selectedFile, { renderPdf: renderPdfPages, onProgress: setConvertProgress });
      onImported(doc);
      toast.success(`변환 완료! (${doc.pageImages.length}페이지)`);
    } catch (err) {
      console.error('[Velmora] import failed:', err);
      toast.error('변환 오류: ' + failureText(err));
    } finally {
      setIsConverting(false);
      setConvertProgress('');
    }
  };

  return {
    selectedFile,
    isConverting,
    convertProgress,
    handleFileSelect,
    handleProcessDocument,
    forgetFile: () => setSelectedFile(null),
  };
}
