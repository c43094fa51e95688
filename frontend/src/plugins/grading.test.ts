import { beforeEach, describe, expect, it } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { gradeAllEssays, gradeEssayAnswer, gradingPrompt, keywordOverlap } from './grading';
import type { QuestionRecord } from './questionRecord';

beforeEach(() => resetBackend());

const kFallback = '로컬 AI 호출 실패로 키워드 유사도 기준 채점';

describe('keywordOverlap', () => {
  it.each([
    ['two of three reference words among others', '광합성 빛 에너지', '식물은 빛 에너지 로 양분을 만든다', 67],
    ['case and outer spaces do not matter', '  Water Cycle ', 'the water cycle', 100],
    ['repeated words count once', '물 물 증발', '물 물 물', 50],
    ['an empty answer', '광합성', '   ', 0],
    ['an empty reference', '', '아무 답', 0],
    ['no common word', '가 나', '다 라', 0],
  ])('%s', (_name, reference, answer, percent) => {
    expect(keywordOverlap(reference, answer)).toBe(percent);
  });
});

describe('gradeEssayAnswer', () => {
  const local = (percent: number, comment: string) => ({ percent, method: 'local-ai', comment });
  const overlap = (percent: number) => ({ percent, method: 'keyword-similarity', comment: kFallback });
  it.each([
    ['a rate inside a sentence', '정답률은 85%입니다.', '빛 에너지 양분', '빛 에너지', local(85, '정답률은 85%입니다.')],
    ['a long number is read by its first three digits', '5000', '빛', '빛', local(100, '5000')],
    ['zero is a grade of its own', '0', '빛 에너지', '빛 에너지', local(0, '0')],
    ['no digit falls back to the overlap', '잘 모르겠습니다', '광합성 빛 에너지', '빛 에너지 그리고 물', overlap(67)],
    ['a failed call falls back to the overlap', new Error('AI 서버 오류 연결 실패: refused'), '빛 에너지', '빛', overlap(50)],
    ['an empty answer gets 0 when the model gives no digit', '', '광합성', '', overlap(0)],
  ])('%s', async (_name, reply, reference, answer, expected) => {
    backend({ GenerateAISync: reply });
    expect(await gradeEssayAnswer(reference, answer)).toEqual(expected);
    expect(argsOf('GenerateAISync')).toEqual([['qwen2.5:1.5b', gradingPrompt(reference, answer)]]);
  });

  it('uses the overlap without asking when the back end offers no generation', async () => {
    expect(await gradeEssayAnswer('빛 에너지', '빛')).toEqual(overlap(50));
  });

  it('keeps the first 120 characters of the answer as the comment, counted in code points', async () => {
    const reply = `90점 ${'😀'.repeat(200)}`;
    backend({ GenerateAISync: reply });
    const grade = await gradeEssayAnswer('a', 'b');
    expect(Array.from(grade.comment)).toHaveLength(120);
    expect(reply.startsWith(grade.comment)).toBe(true);
  });

  it('sends the reference and the answer in the fixed prompt', () => {
    expect(gradingPrompt('광합성', '빛')).toBe(
      '기준 정답과 학생 답안을 비교해 정답률을 0~100 숫자 하나로만 출력하세요.\n기준 정답: 광합성\n학생 답안: 빛',
    );
  });
});

describe('gradeAllEssays', () => {
  const q = (id: string, type: QuestionRecord['type'], points: number, correct_answer = ''): QuestionRecord => ({
    id, type, page: 1, x: 0, y: 0, width: 10, height: 10, points, correct_answer,
  });
  const questions = [q('q1', 'multiple_choice', 10, '2'), q('q2', 'essay', 30, '빛 에너지'), q('q3', 'essay', 15, '물')];

  it('grades every essay of every submission in order, one at a time, giving only the essay grades', async () => {
    const order: string[] = [];
    let running = 0;
    const grade = async (reference: string, answer: string) => {
      expect(running).toBe(0);
      running += 1;
      order.push(`${reference}|${answer}`);
      await new Promise((r) => setTimeout(r, 1));
      running -= 1;
      return { percent: answer === '' ? 0 : 50, method: 'local-ai' as const, comment: 'c' };
    };
    const grades = await gradeAllEssays(
      [
        { id: 11, answers_json: { q1: '2', q2: '빛', q3: '물' }, subjective_grades_json: { feedback: '잘했어요', q9: { score: 3 } } },
        { id: 'b', answers_json: '{"q2":"에너지"}', subjective_grades_json: '{"feedback":"다시 보자"}' },
      ],
      questions,
      grade,
    );
    expect(order).toEqual(['빛 에너지|빛', '물|물', '빛 에너지|에너지', '물|']);
    expect(grades).toEqual({
      '11': {
        q2: { percent: 50, method: 'local-ai', comment: 'c', score: 15 },
        q3: { percent: 50, method: 'local-ai', comment: 'c', score: 8 },
      },
      b: {
        q2: { percent: 50, method: 'local-ai', comment: 'c', score: 15 },
        q3: { percent: 0, method: 'local-ai', comment: 'c', score: 0 },
      },
    });
  });

  it('gives each submission an empty set when there is no essay question', async () => {
    const grades = await gradeAllEssays([{ id: 1, subjective_grades_json: { feedback: '좋아요' } }, { id: 2 }], [questions[0]]);
    expect(grades).toEqual({ '1': {}, '2': {} });
  });
});
