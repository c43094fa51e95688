// The plugin pages' bound operations: device registration, the machine's facts, conversions, grading.
import { bound } from '../bridge';

export const convertToPdfAndImages = bound('ConvertToPdfAndImages');
export const generateAISync = bound('GenerateAISync');
export const getAIBenchmark = bound('GetAIBenchmark');
export const getAppMode = bound('GetAppMode');
export const getSchoolCode = bound('GetSchoolCode');
export const getSchoolName = bound('GetSchoolName');
export const pushPersonalSync = bound('PushPersonalSync');
export const renameComputer = bound('RenameComputer');
