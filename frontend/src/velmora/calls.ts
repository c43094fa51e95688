// The Velmora pages' bound operations: drafts kept on this computer, the converted-page cache, stamps and signatures.
import { bound } from '../bridge';

export const convertHwp = bound('ConvertHwp');
export const convertToPdfAndImages = bound('ConvertToPdfAndImages');
export const deleteLocalVelmoraDraft = bound('DeleteLocalVelmoraDraft');
export const deleteVelmoraDraft = bound('DeleteVelmoraDraft');
export const getConvertedPage = bound('GetConvertedPage');
export const getLocalVelmoraDraft = bound('GetLocalVelmoraDraft');
export const getLocalVelmoraDrafts = bound('GetLocalVelmoraDrafts');
export const loadDerezorAsset = bound('LoadDerezorAsset');
export const saveConvertedPage = bound('SaveConvertedPage');
export const saveDerezorAsset = bound('SaveDerezorAsset');
export const saveLocalVelmoraDraft = bound('SaveLocalVelmoraDraft');
