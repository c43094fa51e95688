// The knowledge page's documents: their shape, the records made for documents added here, and
// what the list reads off them.

export interface KnowledgeItemUser {
  name: string;
  grade?: number;
  class_num?: number;
}

export interface KnowledgeItem {
  id: string;
  school_id?: string;
  title: string;
  source_type: string;
  original_filename?: string;
  file_url?: string;
  markdown_content: string;
  created_at: string;
  user?: KnowledgeItemUser | null;
}

export const kOfflineUploader = '나 (오프라인)';
const kLocallyUploadedKey = 'locally_uploaded_documents';

export function localDocRecord(
  fields: { title: string; source_type: string; original_filename: string; markdown_content: string },
  withRandomPart: boolean,
  now = new Date(),
): KnowledgeItem {
  const random = withRandomPart ? `-${Math.random().toString(36).slice(2, 7).padEnd(5, '0')}` : '';
  return {
    id: `local-${now.getTime()}${random}`,
    school_id: '',
    ...fields,
    created_at: now.toISOString(),
    user: { name: kOfflineUploader },
  };
}

export function locallyUploadedIds(): string[] {
  try {
    const value = JSON.parse(localStorage.getItem(kLocallyUploadedKey) ?? '[]');
    return Array.isArray(value) ? value.map(String) : [];
  } catch {
    return [];
  }
}

export function recordLocallyUploadedDoc(id: string) {
  try {
    const ids = locallyUploadedIds();
    if (!ids.includes(id)) localStorage.setItem(kLocallyUploadedKey, JSON.stringify([...ids, id]));
  } catch (err) {
    console.error('[recordLocallyUploadedDoc]', err);
  }
}

// Only documents added on this computer may start the to-do extraction.
export function addedOnThisComputer(doc: KnowledgeItem, signedInName: string | undefined): boolean {
  const uploader = doc.user?.name;
  return (
    locallyUploadedIds().includes(doc.id) ||
    uploader === kOfflineUploader ||
    doc.id.startsWith('local-') ||
    (!!uploader && !!signedInName && uploader === signedInName)
  );
}

export function matchesSearch(doc: KnowledgeItem, search: string): boolean {
  const needle = search.toLowerCase();
  return [doc.title, doc.user?.name, doc.original_filename].some((field) => (field ?? '').toLowerCase().includes(needle));
}

// "3학년 2반 " before the name, where known.
export function classPrefix(user: KnowledgeItemUser): string {
  return `${user.grade ? `${user.grade}학년 ` : ''}${user.class_num ? `${user.class_num}반 ` : ''}`;
}

export function userUploadedSourceType(sourceType: string | undefined): string {
  return `${sourceType || 'file'}_user_uploaded`;
}

export function attachmentText(filename: string): string {
  return `[${filename} 파일 첨부]`;
}
