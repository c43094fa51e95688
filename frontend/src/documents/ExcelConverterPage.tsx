import { OfficeConverter, type OfficeConverterDesign } from './OfficeConverter';

const kExcel: OfficeConverterDesign = {
  variant: 'excel',
  header: 'Excel to PDF 변환',
  lead: '엑셀 파일을 PDF 문서로 변환합니다. (MS Excel 설치 필요)',
  flag: 'excel',
  warning: 'PC에 Microsoft Excel이 설치되어 있지 않거나 실행할 수 없습니다.',
  accepted: ['.xlsx', '.xls'],
  picker: '.xlsx,.xls',
  refusal: '엑셀 파일(.xlsx, .xls)만 선택 가능합니다.',
  zoneText: '엑셀 파일을 클릭하여 선택',
  operation: 'ConvertExcelToPdf',
};

export function ExcelConverterPage() {
  return <OfficeConverter design={kExcel} />;
}
