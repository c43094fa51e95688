import { describe, expect, it } from 'vitest';
import type { EvalRecord } from './evaluations';
import type { StoredNote } from './neisCopy';
import { cleanOpinionAnswer, draftFailureMessage, opinionPrompt, studentBlock } from './opinionDraft';

const note = (type: string, date: string, content: string): StoredNote => ({
  id: `${type}-${date}`,
  student_id: 's1',
  date,
  type,
  content,
  created_at: '2026-03-02T00:00:00Z',
});
const evaluation = (fields: Partial<EvalRecord>): EvalRecord => ({
  id: 'e',
  student_id: 's1',
  subject: '국어',
  evaluation_type: '평가',
  score: 0,
  grade: '',
  feedback: '',
  created_at: '2026-03-02T00:00:00Z',
  ...fields,
});

describe('the student block and the prompt', () => {
  it('writes three 없음 lines for a student without records', () => {
    expect(studentBlock({ id: 's1', number: 3, name: '김하나' }, [], [evaluation({ student_id: 'other' })])).toBe(
      '[3번 김하나 학생]\n' +
        '- 상담 기록: 없음\n' +
        '- 생활 기록 (행동특성 영역 최우선 반영 요망): 없음\n' +
        '- 평가 기록 (종합의견 영역 최우선 반영 요망): 없음\n',
    );
  });

  it('sorts notes into counselling and life records, keeps their order and cuts dates at T', () => {
    const notes = [
      note('[생활] 교우관계', '2026-04-10T00:00:00.000Z', '친구를 잘 도움'),
      note('', '2026-04-09T15:00:00.000Z', '진로 고민'),
      note('학업', '2026-04-01', '과제를 성실히 함'),
      note('[생활] [생활] 자율', '2026-03-30T00:00:00Z', '반장'),
    ];
    const evals = [
      evaluation({ evaluation_type: '서술형', subject: '수학', score: 45, feedback: '풀이가 정확함' }),
      evaluation({ evaluation_type: '1단원', subject: '국어', score: 92 }),
    ];
    const block = studentBlock({ id: 's1', number: 1, name: '김하나' }, notes, evals);
    expect(block.split('\n')).toEqual([
      '[1번 김하나 학생]',
      '- 상담 기록: 2026-04-09 [일반] 내용: 진로 고민 | 2026-04-01 [학업] 내용: 과제를 성실히 함',
      '- 생활 기록 (행동특성 영역 최우선 반영 요망): 2026-04-10 [교우관계] 내용: 친구를 잘 도움 | 2026-03-30 [[생활] 자율] 내용: 반장',
      '- 평가 기록 (종합의견 영역 최우선 반영 요망): [서술형] 수학 45점 - 풀이가 정확함 | [1단원] 국어 92점 ',
      '',
    ]);

    const prompt = opinionPrompt(block).split('\n');
    expect(prompt[0]).toMatch(/^당신은 초등학교 교사입니다\. 다음 학생의 \[상담 기록\]/);
    expect(prompt[1]).toBe('');
    expect(prompt[9]).toBe('2. 줄바꿈 없이 하나의 문단(단락)으로만 작성하세요. ');
    expect(prompt[16]).toBe('');
    expect(prompt[17]).toBe('[학생 데이터]');
    expect(prompt.slice(18, 23)).toEqual(block.split('\n').slice(0, 4).concat(''));
    expect(prompt.slice(22)).toEqual(['', '', '[위 학생에 대한 행동특성 및 종합의견 작성본 (오직 본문 내용만 출력)]']);
  });

  it('tolerates records with missing fields', () => {
    const bare = { id: 'n', student_id: 's1', type: '상담' } as unknown as StoredNote;
    expect(studentBlock({ id: 's1', number: 2, name: '이둘' }, [bare], []).split('\n')[1]).toBe('- 상담 기록:  [상담] 내용: ');
  });
});

describe('the answer clean-up', () => {
  it.each([
    ['  이 학생은 수업에 성실히 참여함.  ', '수업에 성실히 참여함.'],
    ['학생은 밝음. 또한 학생은  친구를 도움.', '밝음. 또한 친구를 도움.'],
    ['그 학생은 꾸준함. 본 학생은 성실함. 위 학생은 차분함.', '꾸준함. 성실함. 차분함.'],
    ['친구와 같이 학생은 노력함.', '친구와 같이 노력함.'],
    ['학생은\n봉사함.', '봉사함.'],
    ['\n 학생은 ', ''],
    ['중학생은 아님', '중아님'],
    ['학생들은 협동함.', '학생들은 협동함.'],
    [null, ''],
  ])('%j becomes %j', (answer, cleaned) => {
    expect(cleanOpinionAnswer(answer)).toBe(cleaned);
  });
});

describe('the failure message', () => {
  it.each([
    ['dial tcp: connection refused', '서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.'],
    ['HTTP 500', '서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.'],
    ['network error', '서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.'],
    ['모델이 응답하지 않습니다', '생성 중 오류 발생: 모델이 응답하지 않습니다'],
  ])('%s', (text, message) => {
    expect(draftFailureMessage(text)).toBe(message);
  });
});
