// What one dashboard question turns into: the search text, the found passages as references, the
// system text that keeps the model to those passages, the model, and the notices of a failed answer.
import { offers } from '../bridge';
import type { Announcement, KnowledgeDocument } from './dashboardSync';
import type { Reference } from './knowledgeChatSessions';
import { refineSearchQuery, searchKnowledge, searchWikiPages } from './calls';
import type { RAGSearchResult as SearchResult } from '../bridge/operations.gen';

export type { SearchResult };

export const kCloudChatModel = 'gpt-4o-mini';
export const kFallbackLocalModel = 'qwen2.5:1.5b';
export const kNoLocalModel = '로컬 AI 모델이 없습니다. 먼저 설치해주세요.';
export const kStoppedNote = '\n\n*(답변 생성이 중단되었습니다)*';
export const kNoStreamingNote = '*(이 버전에서는 AI 답변 생성 기능을 사용할 수 없습니다)*';
const kDocHits = 5;
const kWikiHits = 2;
const kWikiSnippetLength = 300;

const kSystemHead = [
  '당신은 교사들을 위한 학교 규정 및 업무 지침 안내 AI입니다.',
  '반드시 아래 제공된 [참고 문서]의 내용을 꼼꼼히 종합하여 상세하고 정확하게 답변을 작성하세요.',
  '답변할 때 어떤 문서(제목)의 내용을 참고했는지 출처를 자연스럽게 명시해 주시고, 여러 문서에 걸쳐 연관된 내용이 있다면 하나로 조합하여 풍부하고 포괄적인 문맥을 제공하십시오.',
  '제공된 참고 문서에 질문과 관련된 내용이 전혀 없다면, 외부 정보를 임의로 지어내지 말고 "검색된 규정에서 관련 내용을 찾을 수 없습니다."라고 안내하십시오.',
  '',
  '[참고 문서]',
];
const kNothingFound = '현재 검색된 관련 문서 내용이 없습니다.';

const kMemoryNotice = [
  '⚠️ **메모리 부족 안내**',
  '현재 데스크톱의 메모리로 실행하기엔 AI 모델이 너무 무겁습니다.',
  "[설정] 탭의 로컬 AI 관리에서 시스템에 맞는 '가벼운 모델(Qwen2.5 1.5B 등)'을 다운로드 받아주세요.",
].join('\n');
const kModelMissingNotice = [
  '⚠️ **AI 모델 미설치 안내**',
  "로컬 AI 모델을 찾을 수 없습니다. [설정] 탭의 '로컬 AI 관리' 단추를 눌러 기본 모델(Qwen2.5 등)을 설치해주세요.",
].join('\n');

// Only a question typed without blanks is respaced; an answer equal to the question is no refinement.
export async function searchTextFor(question: string): Promise<string> {
  if (!offers('RefineSearchQuery') || question.includes(' ')) return question;
  try {
    const refined = await refineSearchQuery(question);
    if (typeof refined === 'string' && refined !== '' && refined !== question) {
      console.log('Refined Search Query:', refined);
      return refined;
    }
  } catch (err) {
    console.error('Query refinement failed:', err);
  }
  return question;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

// The document hits, then the wiki pages; a failed search only loses its own part.
export async function searchResults(searchText: string): Promise<SearchResult[]> {
  const results: SearchResult[] = [];
  try {
    const hits = await searchKnowledge(searchText, kDocHits);
    for (const h of Array.isArray(hits) ? hits : []) {
      results.push({
        doc_id: String(h.doc_id),
        doc_title: text(h.doc_title),
        source_type: text(h.source_type) || 'text',
        display_text: text(h.display_text),
        heading_context: text(h.heading_context),
        score: typeof h.score === 'number' ? h.score : 0,
        is_semantic: h.is_semantic === true,
      });
    }
  } catch (err) {
    console.error('Knowledge search failed:', err);
  }
  try {
    const pages = await searchWikiPages(searchText, kWikiHits);
    for (const p of Array.isArray(pages) ? pages : []) {
      results.push({
        doc_id: String(p.id),
        doc_title: text(p.topic),
        source_type: 'wiki',
        display_text: text(p.content),
        heading_context: text(p.topic),
        score: 1,
        is_semantic: false,
      });
    }
  } catch (err) {
    console.error('Wiki search failed:', err);
  }
  return results;
}

export function referencesFor(results: SearchResult[], docs: KnowledgeDocument[], announcements: Announcement[]): Reference[] {
  return results.map((r) => {
    if (r.source_type === 'wiki') {
      return {
        doc: { id: r.doc_id, title: `[위키] ${r.doc_title}`, source_type: 'wiki', markdown_content: r.display_text },
        matchSnippet: `(LLM 위키 합성본)\n${[...r.display_text].slice(0, kWikiSnippetLength).join('')}...`,
        score: r.score,
        isSemantic: r.is_semantic,
      };
    }
    const document = docs.find((d) => String(d.id) === r.doc_id);
    const announcement = document ? undefined : announcements.find((a) => String(a.id) === r.doc_id);
    const found: KnowledgeDocument | undefined = document ?? (announcement && { ...announcement, id: String(announcement.id) });
    return {
      doc: {
        id: r.doc_id,
        title: r.doc_title,
        source_type: announcement ? 'announcement' : r.source_type,
        markdown_content: found?.markdown_content || found?.content || r.display_text,
        original_filename: found?.original_filename,
        file_url: found?.file_url,
      },
      matchSnippet: r.display_text,
      score: r.score,
      isSemantic: r.is_semantic,
    };
  });
}

export function systemTextFor(references: Reference[]): string {
  const head = kSystemHead.map((line) => `${line}\n`).join('');
  if (references.length === 0) return head + kNothingFound;
  return (
    head +
    references.map((r, i) => `### [참고${i + 1}] ${r.doc.title}\n${r.matchSnippet}`).join('\n\n---\n')
  );
}

// The dashboard's own preference among the installed models, passing over EXAONE models; with
// nothing installed that qualifies, the small default model.
export function dashboardModel(names: readonly string[]): string {
  const lower = names.map((n) => n.toLowerCase());
  for (const part of ['qwen2.5', 'eeve', 'mistral']) {
    const at = lower.findIndex((n) => n.includes(part));
    if (at >= 0) return names[at];
  }
  const at = lower.findIndex((n) => !n.includes('exaone'));
  return at >= 0 ? names[at] : kFallbackLocalModel;
}

export function errorNotice(error: string): string {
  if (error.includes('메모리')) return kMemoryNotice;
  if (error.includes('not found') || error.includes('404')) return kModelMissingNotice;
  return `[오류 발생: ${error}]`;
}
