// The document pages' bound operations: HWP and Office conversions and what they need to run.
import { bound } from '../bridge';

export const checkHancom = bound('CheckHancom');
export const checkOfficeStatus = bound('CheckOfficeStatus');
export const convertExcelToPdf = bound('ConvertExcelToPdf');
export const convertHwp = bound('ConvertHwp');
export const convertHwpToPages = bound('ConvertHwpToPages');
export const convertPptToPdf = bound('ConvertPptToPdf');
