// One chosen file turned into Markdown text and page images for the add tab.
import { readFileBase64 } from '../ui/converterFiles';
import { htmlToMarkdownText } from './htmlToMarkdownText';
import { attachmentText } from './knowledgeDocs';
import { workbookToMarkdown } from './sheetMarkdown';
import { convertToMarkdown, convertToPdfAndImages } from './calls';

export type EntryStatus = 'pending' | 'converting' | 'success' | 'failed';

export interface ConvertedEntry {
  id: string;
  filename: string;
  title: string;
  content: string;
  file: File;
  pages: string[];
  selected: boolean;
  status: EntryStatus;
}

const kSheetPattern = /\.(xlsx|xls)$/i;
const kPagedPattern = /\.(hwp|hwpx|pdf|xlsx|xls|ppt|pptx|doc|docx)$/i;

export function newEntry(file: File, position: number, now = Date.now()): ConvertedEntry {
  const dot = file.name.lastIndexOf('.');
  return {
    id: `doc-${now}-${position}`,
    filename: file.name,
    title: dot > 0 ? file.name.slice(0, dot) : file.name,
    content: '',
    file,
    pages: [],
    selected: true,
    status: 'pending',
  };
}

interface MarkdownResult {
  success?: boolean;
  text?: string;
}

interface PagesResult {
  success?: boolean;
  pages?: string[] | null;
}

// Text and page images of one file; throws only on an unexpected failure.
export async function convertFile(file: File): Promise<{ content: string; pages: string[] }> {
  const base64 = await readFileBase64(file);
  let content = '';
  if (kSheetPattern.test(file.name)) {
    try {
      content = workbookToMarkdown(base64);
    } catch (err) {
      console.error('Failed to read the spreadsheet:', err);
    }
  } else {
    const result: MarkdownResult | null = await convertToMarkdown(file.name, base64);
    if (result?.success && result.text && result.text.trim()) content = htmlToMarkdownText(result.text);
  }
  let pages: string[] = [];
  if (kPagedPattern.test(file.name)) {
    try {
      const result: PagesResult | null = await convertToPdfAndImages(file.name, base64);
      if (result?.success && result.pages?.length) {
        pages = result.pages.map((p) => (p.startsWith('data:') ? p : `data:image/png;base64,${p}`));
      }
    } catch (err) {
      console.error('Failed to make page images:', err);
    }
  }
  return { content: content || attachmentText(file.name), pages };
}
