import { OfficeConverter, type OfficeConverterDesign } from './OfficeConverter';

const kPpt: OfficeConverterDesign = {
  variant: 'ppt',
  header: 'PPT to PDF 변환',
  lead: '파워포인트 파일을 PDF 문서로 변환합니다. (MS PowerPoint 설치 필요)',
  flag: 'powerpoint',
  warning: 'PC에 Microsoft PowerPoint가 설치되어 있지 않거나 실행할 수 없습니다.',
  accepted: ['.pptx', '.ppt'],
  picker: '.pptx,.ppt',
  refusal: 'PPT 파일(.pptx, .ppt)만 선택 가능합니다.',
  zoneText: 'PPT 파일을 클릭하여 선택',
  operation: 'ConvertPptToPdf',
};

export function PptConverterPage() {
  return <OfficeConverter design={kPpt} />;
}
