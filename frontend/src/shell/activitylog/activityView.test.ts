import { describe, expect, it } from 'vitest';
import { ActivityEntry, buildCsv, buildReport, filterEntries, localDay, pageCount } from './activityView';

const entry = (id: number, created_at: string, detail = '', action = 'student.create'): ActivityEntry => ({
  id,
  action,
  resource_type: 'student',
  resource_id: `student-${id}`,
  detail,
  created_at,
});

describe('activity view', () => {
  it('counts an entry made at 08:30 in Korea for that Korean day', () => {
    // 2025-03-01 08:30 KST is still 2025-02-28 in UTC.
    const early = entry(1, '2025-02-28T23:30:00Z', '1학년 1반 1번 김철수');
    expect(localDay(early.created_at)).toBe('2025-03-01');
    expect(filterEntries([early], { search: '', from: '2025-03-01', to: '2025-03-01' })).toHaveLength(1);
    expect(filterEntries([early], { search: '', from: '', to: '2025-02-28' })).toHaveLength(0);
  });

  it('searches the unmasked detail, the label and the action', () => {
    const list = [entry(1, '2025-03-01T01:00:00Z', '3학년 2반 7번 김철수'), entry(2, '2025-03-01T01:00:00Z', '2명 삭제', 'student.delete')];
    expect(filterEntries(list, { search: ' 김철수 ', from: '', to: '' }).map((e) => e.id)).toEqual([1]);
    expect(filterEntries(list, { search: '학생 삭제', from: '', to: '' }).map((e) => e.id)).toEqual([2]);
    expect(filterEntries(list, { search: 'STUDENT.', from: '', to: '' })).toHaveLength(2);
  });

  it('pages at least one', () => {
    expect(pageCount(0, 15)).toBe(1);
    expect(pageCount(16, 15)).toBe(2);
  });

  it('exports masked CSV with a byte-order mark and quoted details', () => {
    const csv = buildCsv([entry(1, '2025-03-01T01:00:00Z', '7번 김철수 "메모" 010-1234-5678')]);
    expect(csv.startsWith('\uFEFF번호(No),발생 시각(Time),작업명(Action),대상 ID(Resource ID),상세 내용(Details)\n')).toBe(true);
    expect(csv).toContain('1,2025-03-01T01:00:00Z,학생 추가,st*****-1,"7번 김*수 ""메모"" 010-****-5678"');
    expect(csv).not.toContain('김철수');
  });

  it('prints escaped, masked text and an empty row when nothing is shown', () => {
    const html = buildReport([entry(1, '2025-03-01T01:00:00Z', '<b>&</b> 학생 남궁민수')], '2025. 3. 1. 오전 10:00:00');
    expect(html).toContain('&lt;b&gt;&amp;&lt;/b&gt; 학생 남**수');
    expect(html).toContain('대상 건수: 1건 | 개인정보 마스킹 처리됨');
    expect(buildReport([], 'now')).toContain('<td colspan="5">기록이 없습니다.</td>');
  });
});
