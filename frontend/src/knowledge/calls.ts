// The knowledge pages' bound operations: the local mirror, the search index, the wiki, conversions, chat.
import { bound } from '../bridge';

export const cancelAIGenerate = bound('CancelAIGenerate');
export const convertToMarkdown = bound('ConvertToMarkdown');
export const convertToPdfAndImages = bound('ConvertToPdfAndImages');
export const deleteDocumentIndex = bound('DeleteDocumentIndex');
export const deleteLocalKnowledge = bound('DeleteLocalKnowledge');
export const deleteWikiPage = bound('DeleteWikiPage');
export const extractTodoAndNotifyFromDoc = bound('ExtractTodoAndNotifyFromDoc');
export const generateAIStreamTiered = bound('GenerateAIStreamTiered');
export const getIndexedDocIDs = bound('GetIndexedDocIDs');
export const getLocalKnowledge = bound('GetLocalKnowledge');
export const getLocalLinkers = bound('GetLocalLinkers');
export const getLocalModels = bound('GetLocalModels');
export const getOntologyGraph = bound('GetOntologyGraph');
export const getWikiPage = bound('GetWikiPage');
export const getWikiPages = bound('GetWikiPages');
export const getWikiSynthesisStatus = bound('GetWikiSynthesisStatus');
export const indexDocument = bound('IndexDocument');
export const isPersonalMode = bound('IsPersonalMode');
export const openLocalKnowledgeFile = bound('OpenLocalKnowledgeFile');
export const refineSearchQuery = bound('RefineSearchQuery');
export const searchKnowledge = bound('SearchKnowledge');
export const searchWikiPages = bound('SearchWikiPages');
export const syncKnowledge = bound('SyncKnowledge');
export const syncLinkers = bound('SyncLinkers');
export const triggerWikiSynthesis = bound('TriggerWikiSynthesis');
