import { describe, expect, it } from 'vitest';
import { isImageAddress, joinContent, kAttachmentHead, openableAddress, splitContent } from './attachments';
import { aiFailureMessage, buildCounselPrompt, cleanAnswer } from './counselingAi';
import { addTraitWord, areaColor, areaInMode, storedType } from './counselingModes';
import { copiedToast, copyRows } from './neisCopy';
import { copyDay, editDay, storedDate, todayLocal } from './noteDates';

const a1 = { name: '상담사진.png', url: 'http://127.0.0.1:5200/api/core/files/f1' };
const a2 = { name: '보고서 (최종).hwpx', url: 'http://127.0.0.1:5200/api/core/files/f2' };

describe('attachment block', () => {
  it.each([
    {
      what: 'two files',
      text: '교우 관계가 원만함.',
      attachments: [a1, a2],
      stored: `교우 관계가 원만함.${kAttachmentHead}- [상담사진.png](${a1.url})\n- [보고서 (최종).hwpx](${a2.url})`,
    },
    { what: 'no files, no block', text: '메모', attachments: [], stored: '메모' },
    {
      what: 'one chip removed before saving',
      text: '메모',
      attachments: [a2],
      stored: `메모${kAttachmentHead}- [보고서 (최종).hwpx](${a2.url})`,
    },
    {
      what: 'names holding brackets and "]("',
      text: '계획',
      attachments: [
        { name: '계획서[최종](수정).hwp', url: 'http://h/f/1' },
        { name: '자료](링크).pdf', url: 'http://h/f/2' },
        { name: '보고서[최종].hwp', url: 'http://h/f/(3)' },
      ],
      stored: `계획${kAttachmentHead}- [계획서[최종](수정).hwp](http://h/f/1)\n- [자료](링크).pdf](http://h/f/2)\n- [보고서[최종].hwp](http://h/f/(3))`,
    },
  ])('$what: joins and splits back to the same parts', ({ text, attachments, stored }) => {
    expect(joinContent(text, attachments)).toBe(stored);
    expect(splitContent(stored)).toEqual({ text, attachments });
    // Changing a note without touching its files stores the same block again.
    const again = splitContent(stored);
    expect(joinContent(again.text, again.attachments)).toBe(stored);
  });

  it('splits at the first head, even when the text itself holds one', () => {
    const stored = `앞${kAttachmentHead}설명 줄${kAttachmentHead}- [a.txt](http://h/a)`;
    const { text, attachments } = splitContent(stored);
    expect(text).toBe('앞');
    expect(attachments).toEqual([{ name: 'a.txt', url: 'http://h/a' }]);
  });

  it('reads link lines with blanks after the dash and ignores others', () => {
    const stored = `t${kAttachmentHead}-   [a](http://h/a)\n그냥 줄\n- [b] (http://h/b)\n- [c](http://h/c)`;
    expect(splitContent(stored).attachments.map((a) => a.name)).toEqual(['a', 'c']);
  });

  it.each([
    ['http://127.0.0.1:5200/api/core/files/1', true],
    ['https://files.school.kr/x.png', true],
    ['javascript:alert(1)', false],
    ['JavaScript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<b>x</b>', false],
    ['/relative/path', false],
  ])('opens %s only when it is a web address: %s', (url, openable) => {
    expect(openableAddress(url) !== undefined).toBe(openable);
  });

  it.each([
    ['http://h/a.JPG', true],
    ['http://h/a.jpeg', true],
    ['http://h/a.webp', true],
    ['http://h/a.png.txt', false],
    ['http://h/files/abc', false],
  ])('thumbnail for %s: %s', (url, image) => {
    expect(isImageAddress(url)).toBe(image);
  });
});

describe('modes and areas', () => {
  it('tells the two modes apart by the prefix alone', () => {
    expect(storedType('liferecord', '교우관계')).toBe('[생활] 교우관계');
    expect(storedType('counseling', '교우관계')).toBe('교우관계');
    expect(areaInMode('liferecord', '[생활] 교우관계')).toBe('교우관계');
    expect(areaInMode('counseling', '[생활] 교우관계')).toBeUndefined();
    expect(areaInMode('counseling', '교우관계')).toBe('교우관계');
    expect(areaInMode('liferecord', '교우관계')).toBeUndefined();
    expect(areaInMode('liferecord', '[생활]교우관계')).toBeUndefined();
  });

  it('adds a suggested word once', () => {
    expect(addTraitWord('', '성실함')).toBe('성실함');
    expect(addTraitWord(addTraitWord('', '성실함'), '성실함')).toBe('성실함');
    expect(addTraitWord('성실함', '배려심')).toBe('성실함, 배려심');
  });

  it('colours known areas and falls back for others', () => {
    expect(areaColor('기본생활')).toBe('#0f766e');
    expect(areaColor('모르는영역')).toBe('#475569');
    expect(areaColor('constructor')).toBe('#475569');
  });
});

describe('AI sentence', () => {
  it.each([
    ['수정된 문장은: 친구를 배려함.', '친구를 배려함.'],
    ['수정된 문장은:\n"친구를 배려함."', '친구를 배려함.'],
    ['규칙에 따라\n재구성하면: 성실함.', '성실함.'],
    ['다음과 같이 작성했습니다: \'책임감이 강함.\'', '책임감이 강함.'],
    ['"협동심이 뛰어남."', '협동심이 뛰어남.'],
    ['  차분함: 항상 침착함.  ', '차분함: 항상 침착함.'],
    ['친구가 "고맙다"고 말함', '친구가 "고맙다"고 말함'],
  ])('cleans %j to %j', (answer, cleaned) => {
    expect(cleanAnswer(answer)).toBe(cleaned);
  });

  it('builds the life-record prompt with its rules and the words as typed', () => {
    const prompt = buildCounselPrompt('liferecord', '배려심,\n규칙준수');
    const lines = prompt.split('\n');
    expect(lines[0]).toBe('[시스템 지시사항]');
    expect(lines[1].startsWith('당신은 중,고등학교 교사입니다.')).toBe(true);
    expect(lines[4]).toBe('1. 반드시 "~함", "~임"과 같은 명사형 종결어미를 사용할 것.');
    expect(lines[7].startsWith('4. (매우 중요)')).toBe(true);
    expect(lines[8].startsWith('5. 학생의 이름이나')).toBe(true);
    expect(lines[9].startsWith('6. 서론, 인사말, 대화체 금지.')).toBe(true);
    expect(lines.slice(11, 14)).toEqual(['[입력 내용]', '배려심,', '규칙준수']);
    expect(lines[lines.length - 1]).toBe('작성된 문장 (오직 완성된 문장만 출력):');
  });

  it('builds the counselling prompt without the life-record rules', () => {
    const lines = buildCounselPrompt('counseling', '교우 갈등').split('\n');
    expect(lines[1].startsWith('당신은 전문 상담사입니다.')).toBe(true);
    expect(lines[4]).toBe('1. 부드럽고 객관적인 문체로 작성할 것.');
    expect(lines[7].startsWith('4. 서론, 인사말, 대화체 금지.')).toBe(true);
    expect(lines).toHaveLength(13);
  });

  it.each([
    ['AI 서버 오류 연결 실패: Post "http://localhost:11434/api/chat": dial tcp 127.0.0.1:11434: connect: connection refused', true],
    ['AI 서버 HTTP 500', true],
    ['model not found (404)', true],
    ['응답 포맷을 인식할 수 없습니다', false],
    ['AI가 빈 응답을 반환했습니다.', false],
  ])('classifies %j as a connection failure: %s', (text, connecting) => {
    const message = aiFailureMessage(text);
    expect(message === '서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.').toBe(connecting);
    if (!connecting) expect(message).toBe(`AI 생성 중 오류가 발생했습니다: ${text}`);
  });
});

describe('dates', () => {
  it('stores the chosen day as UTC midnight and edits it back as that UTC day', () => {
    expect(storedDate('2026-03-02')).toBe('2026-03-02T00:00:00.000Z');
    expect(editDay(storedDate('2026-03-02'), '')).toBe('2026-03-02');
    expect(editDay('', '2026-03-04T23:30:00Z')).toBe('2026-03-04');
  });

  it('proposes the local day, not the UTC one', () => {
    // 08:00 in Korea is 23:00 UTC the day before.
    expect(todayLocal(new Date('2026-03-01T23:00:00Z'))).toBe('2026-03-02');
  });
});

describe('NEIS copy rows', () => {
  const stored = `배려심이 깊음.${kAttachmentHead}- [a.png](http://h/a.png)`;
  const notes = [
    { id: 'n2', student_id: 's1', date: '2026-03-05T00:00:00.000Z', type: '[생활] 교우관계', content: stored, created_at: '' },
    { id: 'n1', student_id: 's1', date: '2026-03-04T00:00:00.000Z', type: '학업', content: '상담', created_at: '' },
    { id: 'n0', student_id: 's1', date: '', type: '[생활] 기본생활', content: '성실함.', created_at: '2026-03-01T02:00:00Z' },
  ];

  it('keeps life records in order with the content exactly as stored', () => {
    const rows = copyRows({ id: 's1', name: '김하나' }, notes);
    expect(rows.map((r) => r.key)).toEqual(['n2', 'n0']);
    expect(rows[0]).toEqual({ key: 'n2', name: '김하나', date: copyDay(notes[0].date, ''), content: stored });
    expect(rows[1].date).toBe(copyDay('', '2026-03-01T02:00:00Z'));
    expect(copyRows({ id: 's2', name: '이둘' }, null)).toEqual([]);
  });

  it('shows the local calendar day', () => {
    expect(copyDay('2026-03-04T20:00:00Z', '')).toBe('2026-03-05');
    expect(copyDay('2026-03-05T00:00:00.000Z', '')).toBe('2026-03-05');
    expect(editDay('2026-03-04T20:00:00Z', '')).toBe('2026-03-04');
  });

  it('names the column and the copied text in the toast', () => {
    expect(copiedToast('내용', '성실함.')).toBe('[내용] 복사완료\n성실함.');
    expect(copiedToast('날짜', '2026-03-05')).toBe('[날짜] 복사완료\n2026-03-05');
  });
});
