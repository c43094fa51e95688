import { describe, expect, it } from 'vitest';
import { autofillPrompt, knowledgeContext, knowledgeQuery, matchAnswer, readAnswer } from './autofillAnswer';
import { initialFields, mergeReloaded, readFieldList, type AutoFillField } from './autofillFields';
import { stripMarkdown } from './stripMarkdown';

const field = (key: string, value = '', preview = false): AutoFillField => ({ key, value, preview });

describe('stripMarkdown', () => {
  it.each([
    ['**중요** 안내', '중요 안내'],
    ['- 항목', '· 항목'],
    ['  * 하나\n+ 둘', '· 하나\n· 둘'],
    ['## 제목\n본문', '제목\n본문'],
    ['__a__ *b* _c_ ~~d~~', 'a b c d'],
    ['`x` ```y```', 'x y'],
    ['[안내문](https://x.kr/a) 참고', '안내문 참고'],
    // Marks across a line break are not a pair.
    ['**두 줄\n걸침**', '**두 줄\n걸침**'],
    ['  여백  \n', '여백'],
  ])('%j becomes %j', (input, plain) => expect(stripMarkdown(input)).toBe(plain));

  it.each([
    [undefined, ''],
    [null, ''],
    [{ a: 1 }, '{"a":1}'],
    [3, '3'],
    [false, 'false'],
  ])('%j as text is %j', (input, plain) => expect(stripMarkdown(input)).toBe(plain));
});

describe('reading the whole-document answer', () => {
  it.each([
    ['```json\n{"이름": "김하늘"}\n```', { 이름: '김하늘' }],
    ['결과입니다: {"a": {"b": 1}} 끝', { a: { b: 1 } }],
    ['```JSON\n"텍스트"\n```', undefined],
    ['[{"a":1}]', { a: 1 }],
    ['[1, 2]', undefined],
    ['{ 깨짐', undefined],
    ['', undefined],
  ])('%j reads as %j', (raw, want) => expect(readAnswer(raw)).toEqual(want));

  it('matches exact keys, keys without white space and contained keys', () => {
    const fields = [field('학생이름'), field('{{이름}}'), field('학년', '3'), field('비고', '그대로')];
    const { fields: got, matched } = matchAnswer(fields, { '학생 이름': '김하늘', 이름: '하늘', 학년: '4학년', 비고: '' });
    expect(matched).toBe(true);
    expect(got).toEqual([field('학생이름', '김하늘', true), field('{{이름}}', '하늘', true), field('학년', '4학년', true), field('비고', '그대로')]);
  });

  it('fills a single field from a single differently named key, and nothing else', () => {
    expect(matchAnswer([field('{{내용}}')], { 본문: '안내 말씀' })).toEqual({ fields: [field('{{내용}}', '안내 말씀', true)], matched: true });
    expect(matchAnswer([field('{{내용}}')], { 본문: 3 }).matched).toBe(false);
    expect(matchAnswer([field('a'), field('b')], { c: 'x' }).matched).toBe(false);
    // An empty key names no field.
    expect(matchAnswer([field('a'), field('b')], { '': 'x', c: 'y' }).matched).toBe(false);
  });

  it('searches by the file name and the typed values', () => {
    expect(knowledgeQuery('C:\\문서\\2025 계획서.HWPX', [field('a', '김하늘'), field('b', '3학년')])).toBe('2025 계획서 김하늘 3학년');
    expect(knowledgeQuery('/home/t/안내.hwp', [])).toBe('안내');
    expect(knowledgeQuery('/home/t/양식.hwp.bak', [])).toBe('양식.hwp.bak');
  });

  it('writes the knowledge context and the prompt', () => {
    expect(knowledgeContext([])).toBe('');
    expect(knowledgeContext([{ doc_title: '규정', display_text: '본문1' }, { doc_title: '안내', display_text: '본문2' }])).toBe(
      '\n[교내 지식 저장소 RAG 검색 참조 자료 (반드시 내용을 참고하여 템플릿의 문맥을 구성할 것)]\n' +
        '\n--- 참고 문서 1 (규정) ---\n본문1\n\n--- 참고 문서 2 (안내) ---\n본문2\n',
    );
    expect(autofillPrompt('문서 본문', [field('이름', '김하늘')], [field('{{내용}}'), field('기간')], '\nCTX')).toBe(
      [
        '[문서 기초 내용]',
        '문서 본문',
        '\n[관련 참고 정보 (사용자가 미리 입력한 값)]\n- 이름: 김하늘\n이 정보를 바탕으로 맥락을 유지하여 아래의 빈칸들을 작성해주세요.\n\nCTX',
        '주어진 문서와 참고 정보를 바탕으로, 다음 빈칸들에 들어갈 가장 자연스럽고 전문적인 내용을 작성해주세요.',
        '출력은 반드시 올바른 JSON 형식으로 답변해야 합니다. markdown ```json``` 블록 없이 제일 바깥쪽 중괄호로 시작하는 순수 JSON 문자열만 출력하세요. 다른 말은 절대 금지합니다.',
        '[작성해야 할 변수 및 JSON 형식 - 이 형식과 정확히 일치하는 키를 사용하여 작성할 것]',
        '{\n  "{{내용}}": "작성할 내용",\n  "기간": "작성할 내용"\n}',
      ].join('\n'),
    );
    expect(autofillPrompt('t', [], [field('a')], '').split('\n')[2]).toBe('');
  });
});

describe('fields of a template', () => {
  it('lists markers first, then labels, each once and none blank', () => {
    expect(initialFields(['{{이름}}', '{{내용}}', '{{이름}}'], ['학교명', '{{내용}}', ' ', ''])).toEqual([
      field('{{이름}}'),
      field('{{내용}}'),
      field('학교명'),
    ]);
  });

  it('reads the filler field list by label, else name', () => {
    expect(readFieldList(JSON.parse('{"fields":[{"name":"n1","label":"학교명"},{"name":"담임"},{"label":"비고"},{}]}'))).toEqual({
      labels: ['학교명', '담임', '비고'],
      names: { 학교명: 'n1', 담임: '담임' },
    });
    expect(readFieldList(undefined)).toBeUndefined();
    expect(readFieldList(JSON.parse('null'))).toBeUndefined();
    expect(readFieldList(JSON.parse('{"success":false}'))).toBeUndefined();
    expect(readFieldList(JSON.parse('{"fields":"학교명"}'))).toBeUndefined();
  });

  it('keeps typed values whose key remains and non-blank values whose key went', () => {
    const old = [field('{{이름}}', '김하늘', true), field('{{내용}}', ' '), field('학교명', '한빛초'), field('{{없어짐}}', '')];
    expect(mergeReloaded(old, ['{{새}}', '{{이름}}'])).toEqual([field('{{새}}'), field('{{이름}}', '김하늘'), field('학교명', '한빛초')]);
  });
});
