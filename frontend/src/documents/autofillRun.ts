// The whole-document auto-complete of the auto-fill page: which fields it writes, the knowledge
// it looks up, the one request to the model and the answer read as a JSON object.
import { toast } from 'sonner';
import { routeAITask } from '../ai/modelRouting';
import { autofillPrompt, knowledgeContext, knowledgeQuery, readAnswer, type KnowledgeResult } from './autofillAnswer';
import type { AutoFillField } from './autofillFields';
import { generateSync, searchKnowledge } from './calls';

export const kAutofillTaskType = 'official_doc';
const kDefaultModel = 'qwen2.5:1.5b';
const kDefaultTier = 'standard';

export interface AutofillRoute {
  model: string;
  tier: string;
}

// The routing's model and tier for official documents; the defaults when it gives none.
export async function autofillRoute(boost: boolean): Promise<AutofillRoute> {
  try {
    const answer = await routeAITask(kAutofillTaskType, { qualityBoost: boost });
    if (answer) return { model: answer.model, tier: answer.tier as string };
  } catch {
    // the defaults stand
  }
  return { model: kDefaultModel, tier: kDefaultTier };
}

export type AutofillPlan = 'noFields' | 'allFilled' | { filled: AutoFillField[]; empty: AutoFillField[] };

export function autofillPlan(fields: readonly AutoFillField[]): AutofillPlan {
  if (fields.length === 0) return 'noFields';
  const filled = fields.filter((f) => f.value.trim() !== '');
  const empty = fields.filter((f) => f.value.trim() === '');
  return empty.length === 0 ? 'allFilled' : { filled, empty };
}

export interface AutofillJob {
  templatePath: string;
  documentText: string;
  filled: readonly AutoFillField[];
  empty: readonly AutoFillField[];
  boost: boolean;
}

// The model's raw answer and, when it reads as one, its JSON object. A failing search only
// leaves the knowledge out; a failing request rejects.
export async function runAutofill(job: AutofillJob): Promise<{ raw: string; answer?: Record<string, unknown> }> {
  const { model, tier } = await autofillRoute(job.boost);
  let context = '';
  const query = knowledgeQuery(job.templatePath, job.filled);
  if (query.trim().length > 2) {
    toast.info('교내 지식 저장소를 참조하여 관련 문서를 찾고 있습니다...');
    try {
      context = knowledgeContext((await searchKnowledge(query, 3)) as KnowledgeResult[]);
    } catch (err) {
      console.error('RAG Search Error during autofill:', err);
    }
  }
  toast.info('문서 맥락을 분석하여 전체 변수를 자동으로 채우고 있습니다...\n조금 오래 걸릴 수 있습니다.', { duration: 5000 });
  const raw = await generateSync(model, autofillPrompt(job.documentText, job.filled, job.empty, context), tier, kAutofillTaskType);
  return { raw, answer: readAnswer(raw) };
}
