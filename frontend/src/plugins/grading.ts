// Essay answers graded on the local model, with a word overlap when the model gives no number.
import { offers } from '../bridge';
import type { QuestionRecord } from './questionRecord';
import { answerOf, essayQuestions, type Submission } from './submissions';
import { generateAISync } from './calls';

export const kGradingModel = 'qwen2.5:1.5b';

export interface EssayGrade {
  percent: number;
  method: 'local-ai' | 'keyword-similarity';
  comment: string;
  // The question's points earned; the totals add it up.
  score?: number;
}

const kFallbackComment = '로컬 AI 호출 실패로 키워드 유사도 기준 채점';
const kCommentLength = 120;

const words = (text: string) => new Set(text.split(/\s+/u).filter((w) => w !== ''));

// The share of the reference's words that the answer holds, in per cent.
export function keywordOverlap(reference: string, answer: string): number {
  const ref = reference.trim().toLowerCase();
  const ans = answer.trim().toLowerCase();
  if (ref === '' || ans === '') return 0;
  const refWords = words(ref);
  const ansWords = words(ans);
  let found = 0;
  for (const w of refWords) if (ansWords.has(w)) found += 1;
  return Math.round((found * 100) / Math.max(1, refWords.size));
}

export function gradingPrompt(reference: string, answer: string): string {
  return `기준 정답과 학생 답안을 비교해 정답률을 0~100 숫자 하나로만 출력하세요.\n기준 정답: ${reference}\n학생 답안: ${answer}`;
}

// The first run of digits, at most three of them, kept between 0 and 100.
export function percentIn(text: string): number | null {
  const m = /\d{1,3}/.exec(text);
  if (!m) return null;
  return Math.min(100, Math.max(0, Number(m[0])));
}

export async function gradeEssayAnswer(reference: string, answer: string): Promise<EssayGrade> {
  if (offers('GenerateAISync')) {
    try {
      const reply = await generateAISync(kGradingModel, gradingPrompt(reference, answer));
      const text = typeof reply === 'string' ? reply : '';
      const percent = percentIn(text);
      if (percent !== null) {
        return { percent, method: 'local-ai', comment: Array.from(text).slice(0, kCommentLength).join('') };
      }
    } catch {
      // a stopped server or a missing model: the overlap below still grades the answer
    }
  }
  return { percent: keywordOverlap(reference, answer), method: 'keyword-similarity', comment: kFallbackComment };
}

// The points a grade earns on a question.
export const earnedScore = (points: unknown, percent: number) => Math.round(((Number(points) || 0) * percent) / 100);

// Every essay answer graded in order, one at a time: per submission, the grade of each essay
// question by its id. The caller lays them over the submission's newest stored grades when it
// sends them, so feedback saved while the model ran is kept.
export async function gradeAllEssays(
  submissions: Submission[],
  questions: QuestionRecord[],
  grade: (reference: string, answer: string) => Promise<EssayGrade> = gradeEssayAnswer,
): Promise<Record<string, Record<string, EssayGrade>>> {
  const essays = essayQuestions(questions);
  const grades: Record<string, Record<string, EssayGrade>> = {};
  for (const s of submissions) {
    const object: Record<string, EssayGrade> = {};
    for (const q of essays) {
      const result = await grade(q.correct_answer ?? '', answerOf(s, q.id));
      object[q.id] = { ...result, score: earnedScore(q.points, result.percent) };
    }
    grades[String(s.id)] = object;
  }
  return grades;
}
