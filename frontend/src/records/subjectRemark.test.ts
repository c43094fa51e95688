import { describe, expect, it } from 'vitest';
import {
  REMARK_RULES,
  cleanRemarkText,
  earlierRemarksBlock,
  generateSubjectRemark,
  pickBaseSentences,
  toNominalEndings,
  viewpointOf,
} from './subjectRemark';

// Hands out the given numbers in turn, as a fixed stand-in for Math.random.
const sequence = (...values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length];
};

describe('toNominalEndings', () => {
  it.each([
    ['수업에 적극적으로 참여합니다.', '수업에 적극적으로 참여함.'],
    ['발표 태도가 좋다.', '발표 태도가 좋음.'],
    ['문제 해결력이 우수함.', '문제 해결력이 우수함.'],
    ['과제를 성실히 수행함', '과제를 성실히 수행함.'],
    ['자료를 꼼꼼히 찾았습니다.', '자료를 꼼꼼히 찾았음.'],
    ['성장이 기대됩니다.', '성장이 기대됨.'],
    ['모범이 되는 학생입니다.', '모범이 되는 학생임.'],
    ['친구를 도와요.', '친구를 도와요.'],
    ['열심히 했어요.', '열심히 했음.'],
    ['스스로 정리해요.', '스스로 정리함.'],
    ['책을 꾸준히 읽는다.', '책을 꾸준히 읽음.'],
    ['토론을 주도한다.', '토론을 주도함.'],
    ['문장이 훌륭하다.', '문장이 훌륭함.'],
    ['끝까지 노력했다.', '끝까지 노력했음.'],
    ['모형을 직접 만들다.', '모형을 직접 만듦.'],
    ['원리를 정확히 알다.', '원리를 정확히 앎.'],
    ['결과가 OK다.', '결과가 OK다.'],
    ['발표함.   자료를 모읍니다.\n\n정리한다', '발표함. 자료를 모음. 정리함.'],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(toNominalEndings(input)).toBe(expected);
  });
});

describe('cleanRemarkText', () => {
  it.each([
    ['keeps the text after the last prompt label', '[평어 본문 (본문 텍스트만 출력, 설명 없이)]: 수업에 참여함.', '수업에 참여함.'],
    ['full-width colon after a label', '설명입니다\n[최종 완성본]：  발표가 돋보임.', '발표가 돋보임.'],
    ['final-remark label, any case of text', '[최종평어]\n탐구력이 뛰어남.', '탐구력이 뛰어남.'],
    ['revision label', '원문: 엉망\n[수정본] 과제를 수행합니다.', '과제를 수행함.'],
    ['the first marker of the list wins over an earlier one', '[수정] 가 [평어본문] 나함.', '나함.'],
    ['straight quotes', '"문제를 해결함."', '문제를 해결함.'],
    ['curly quotes', '“협력함.”', '협력함.'],
    ['numbered lines and enumerations', '1. 첫째, 수업에 참여함.\n2.\n둘째 과제를 냄.', '수업에 참여함. 과제를 냄.'],
    ['headings, checks, short bold lines and short bullets dropped',
      '## 결과\n- ✅ 규칙 확인\n**최종 결과**\n- 짧은 글머리\n탐구 과정에서 **끈기**를 보임.', '탐구 과정에서 끈기를 보임.'],
    ['a long bullet is kept', '- 실험 결과를 표와 그래프로 정리하고 그 의미를 친구들에게 설명하는 활동에서 돋보였다.',
      '- 실험 결과를 표와 그래프로 정리하고 그 의미를 친구들에게 설명하는 활동에서 돋보였음.'],
    ['a bold line of six words is kept', '**모둠 활동에서 역할을 나누어 성실히 수행함.**', '모둠 활동에서 역할을 나누어 성실히 수행함.'],
    ['a decimal at the start of a line is no list number', '3.5점을 받아 우수함.\n2.5배 향상됨.', '3.5점을 받아 우수함. 2.5배 향상됨.'],
    ['a number with a closing parenthesis is a list number', '1) 수업에 참여함.\n2) 과제를 냄.', '수업에 참여함. 과제를 냄.'],
    ['white space runs collapse', '  수업에   참여함.\n\n\t과제를 냄.  ', '수업에 참여함. 과제를 냄.'],
    ['only a heading gives the trimmed answer', '  ## 평어 결과  ', '## 평어 결과'],
  ])('%s', (_name, input, expected) => {
    expect(cleanRemarkText(input)).toBe(expected);
  });
});

describe('prompt parts', () => {
  it('uses the viewpoint of the variant index modulo 4', () => {
    expect([0, 1, 2, 3, 4, 5].map(viewpointOf)).toEqual([
      '문장 순서를 재배열하고 연결어를 바꾸는 방식',
      '핵심 동사와 형용사를 유사어로 교체하는 방식',
      '문장 구조(주어-서술어 배치)를 바꾸는 방식',
      '관찰 초점을 달리하여 다른 측면을 부각하는 방식',
      '문장 순서를 재배열하고 연결어를 바꾸는 방식',
      '핵심 동사와 형용사를 유사어로 교체하는 방식',
    ]);
  });

  it('quotes only the last three earlier remarks, each cut to 80 characters with an ellipsis', () => {
    const long = '가'.repeat(79) + '😀끝';
    expect(earlierRemarksBlock(['첫째 것', '둘', long, '짧음'])).toBe(
      ['', '[이미 생성된 다른 학생 문장들 — 아래 문장들과 겹치지 않게 작성할 것]', '(1) 둘…', `(2) ${'가'.repeat(79)}😀…`, '(3) 짧음…'].join('\n'),
    );
    expect(earlierRemarksBlock([])).toBe('');
  });

  it('picks all of one or two sentences and two or three of more, without repetition', () => {
    expect(pickBaseSentences(['가', '나'], sequence(0.9, 0))).toEqual(['나', '가']);
    expect(pickBaseSentences(['가'], sequence(0.5))).toEqual(['가']);
    const five = ['1', '2', '3', '4', '5'];
    expect(pickBaseSentences(five, sequence(0.2, 0.99, 0.99))).toEqual(['5', '4']);
    expect(pickBaseSentences(five, sequence(0.7, 0, 0, 0))).toEqual(['1', '2', '3']);
    for (let i = 0; i < 50; i++) {
      const picked = pickBaseSentences(five);
      expect(picked.length === 2 || picked.length === 3).toBe(true);
      expect(new Set(picked).size).toBe(picked.length);
    }
  });
});

describe('generateSubjectRemark', () => {
  it('writes, reports refining, proofreads the cleaned first version and returns the cleaned answer', async () => {
    const prompts: string[] = [];
    const statuses: string[] = [];
    const answers = ['[평어 본문]: 발표를 잘한다.', '"발표 태도가 훌륭합니다."'];
    const generate = async (model: string, prompt: string) => {
      expect(model).toBe('qwen2.5:1.5b');
      expect(statuses).toEqual(prompts.length === 0 ? [] : ['refining']);
      prompts.push(prompt);
      return answers[prompts.length - 1];
    };
    const remark = await generateSubjectRemark('qwen2.5:1.5b', '국어', ['[4국01-01] 대화를 나눈다.'], ['가함.', '나함.', '다함.'], 5,
      ['앞 학생 문장'], generate, (s) => statuses.push(s), sequence(0, 0.5, 0));
    expect(remark).toBe('발표 태도가 훌륭함.');
    expect(statuses).toEqual(['refining']);
    const writing = prompts[0].split('\n');
    const rules = REMARK_RULES.split('\n');
    expect(writing.slice(0, 2 + rules.length)).toEqual([
      '당신은 학교생활기록부 "교과학습발달상황(세부능력 및 특기사항)" 작성 전문 AI입니다.', '', ...rules]);
    expect(prompts[0]).toContain(
      '(1) 앞 학생 문장…\n\n[교과목]: 국어\n[성취기준 (교사 입력, 참고용)]\n1. [4국01-01] 대화를 나눈다.\n\n※ 위 성취기준');
    expect(prompts[0]).toContain('[기본 문장 (교사 입력)]:\n나함. 가함.\n\n[작성 방법]');
    expect(prompts[0]).toContain('이번 학생의 변형 관점: [핵심 동사와 형용사를 유사어로 교체하는 방식]');
    expect(writing[writing.length - 1]).toBe('[평어 본문 (본문 텍스트만 출력, 설명 없이)]:');
    expect(prompts[1]).toContain('[교정 전 원본 문장]:\n발표를 잘함.\n\n[교정 지침]');
    expect(prompts[1].endsWith('[교정된 평어 본문 (본문 텍스트만 출력, 설명 없이)]:')).toBe(true);
  });

  it('keeps an empty line for each empty block', async () => {
    const prompts: string[] = [];
    await generateSubjectRemark('m', '수학', [], ['계산이 정확함.'], 0, [], async (_m, p) => {
      prompts.push(p);
      return '함.';
    });
    expect(prompts[0]).toContain(`${REMARK_RULES.split('\n').pop()}\n\n\n[교과목]: 수학\n\n[기본 문장 (교사 입력)]:\n계산이 정확함.\n`);
  });

  it('fails with the failure of a generate call and sends nothing more', async () => {
    let sent = 0;
    const statuses: string[] = [];
    await expect(
      generateSubjectRemark('m', '과학', [], ['a'], 0, [], async () => {
        sent += 1;
        throw 'connection refused';
      }, (s) => statuses.push(s)),
    ).rejects.toBe('connection refused');
    expect(sent).toBe(1);
    expect(statuses).toEqual([]);
  });
});
